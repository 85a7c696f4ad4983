#pragma once
// Text helpers shared by every layer: the one UTF-8 validator, the one trim and the one
// ASCII lower-casing.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orv::text {

// The length (1 to 4) of the valid UTF-8 sequence at text[i], or 0 when none starts
// there (a stray continuation byte, an overlong form, a surrogate, a code point past
// U+10FFFF, or a sequence cut short).
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);

// Where text stops being UTF-8: the bytes before it are valid; `length` is the number of
// bytes of the invalid sequence (1 to 3), none when the text ends inside a sequence.
struct Utf8Error {
  std::size_t valid_up_to = 0;
  std::optional<std::size_t> length;
};
std::optional<Utf8Error> first_utf8_error(std::string_view text);

bool is_utf8(std::string_view text);

// "invalid utf-8 sequence of N bytes from index I" or "incomplete utf-8 byte sequence
// from index I".
std::string utf8_error_text(const Utf8Error& error);

// `text` without the ASCII white space (space, \t, \n, \v, \f, \r) at either end.
std::string_view trim(std::string_view text);

// `text` with A to Z turned into a to z; every other byte (UTF-8 included) unchanged.
std::string ascii_lower(std::string_view text);

}  // namespace orv::text
