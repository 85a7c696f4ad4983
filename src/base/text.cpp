#include "base/text.hpp"

#include <fmt/format.h>

#include <cstdint>

namespace orv::text {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The bytes a sequence may continue with, by position, for its lead byte: the first
// continuation byte narrows the range where overlong forms, surrogates or code points
// past U+10FFFF would begin.
struct Lead {
  std::size_t continuation = 0;  // bytes after the lead; 0 for ASCII
  unsigned char low = 0x80;      // range of the first continuation byte
  unsigned char high = 0xbf;
  bool valid = true;
};

Lead lead_of(unsigned char c) {
  if (c < 0x80) return {};
  if (c >= 0xc2 && c <= 0xdf) return {1};
  if (c == 0xe0) return {2, 0xa0};
  if (c == 0xed) return {2, 0x80, 0x9f};
  if (c >= 0xe1 && c <= 0xef) return {2};
  if (c == 0xf0) return {3, 0x90};
  if (c >= 0xf1 && c <= 0xf3) return {3};
  if (c == 0xf4) return {3, 0x80, 0x8f};
  return {0, 0, 0, false};
}

// How the sequence at text[i] ends: its length when valid; otherwise how many of its
// bytes were good before the bad one (`good`), or that the text ended first.
struct Scan {
  std::size_t length = 0;  // 0: invalid
  std::size_t good = 0;
  bool cut_short = false;
};

Scan scan(std::string_view text, std::size_t i) {
  const Lead lead = lead_of(static_cast<unsigned char>(text[i]));
  if (!lead.valid) return {0, 1, false};
  for (std::size_t k = 1; k <= lead.continuation; ++k) {
    if (i + k >= text.size()) return {0, k, true};
    const auto b = static_cast<unsigned char>(text[i + k]);
    const unsigned char low = k == 1 ? lead.low : 0x80;
    const unsigned char high = k == 1 ? lead.high : 0xbf;
    if (b < low || b > high) return {0, k, false};
  }
  return {lead.continuation + 1, 0, false};
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
  if (i >= text.size()) return 0;
  return scan(text, i).length;
}

std::optional<Utf8Error> first_utf8_error(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const Scan s = scan(text, i);
    if (s.length == 0) return Utf8Error{i, s.cut_short ? std::nullopt : std::optional<std::size_t>(s.good)};
    i += s.length;
  }
  return std::nullopt;
}

bool is_utf8(std::string_view text) { return !first_utf8_error(text); }

std::string utf8_error_text(const Utf8Error& error) {
  if (!error.length) return fmt::format("incomplete utf-8 byte sequence from index {}", error.valid_up_to);
  return fmt::format("invalid utf-8 sequence of {} bytes from index {}", *error.length, error.valid_up_to);
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace orv::text
