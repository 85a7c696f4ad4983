#pragma once
// Base64 in the URL-safe alphabet without padding (RFC 4648 section 5), and the
// standard alphabet with padding (section 4) for data addresses.

#include <optional>
#include <string>
#include <string_view>

namespace orv::base64 {

std::string encode_url(std::string_view bytes);

// The standard alphabet ('+', '/') with '=' padding.
std::string encode_standard(std::string_view bytes);

// Strict decoding: '=' characters, the standard alphabet's '+' and '/', a length of
// 4k+1 and non-zero trailing bits in the last character are refused. Throws orv::Error
// with "Invalid symbol {byte}, offset {}.", "Invalid input length: {}",
// "Invalid last symbol {byte}, offset {}." or "Invalid padding".
std::string decode_url(std::string_view text);

// Strict decoding of the standard alphabet: a length of 4k, at most two '=' and only at
// the end, and zero trailing bits. Nothing for any other text (white space included).
std::optional<std::string> decode_standard(std::string_view text);

}  // namespace orv::base64
