/*
 * Builds the wording of reader errors in two steps: a found_ function describes the offending
 * value, and invalid_type or invalid_value joins that phrase to what was expected. format_float
 * also serves the JSON writer of doubles, so a change to its layout alters written records as well
 * as messages.
 */
#include "records/json/error_text.hpp"

#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <system_error>

namespace orv::records::json {

std::string found_null() { return "null"; }
std::string found_bool(bool value) { return value ? "boolean `true`" : "boolean `false`"; }
std::string found_unsigned(std::uint64_t value) { return fmt::format("integer `{}`", value); }
std::string found_signed(std::int64_t value) { return fmt::format("integer `{}`", value); }
std::string found_float(double value) { return "floating point `" + format_float(value) + "`"; }
std::string found_string(std::string_view text) { return "string " + debug_quote(text); }
std::string found_sequence() { return "sequence"; }
std::string found_map() { return "map"; }

std::string invalid_type(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}
std::string invalid_value(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}
std::string invalid_length(std::size_t count, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", count, expected);
}
std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }
std::string duplicate_field(std::string_view key) {
  return fmt::format("duplicate field `{}`", key);
}

std::string struct_expectation(std::string_view name) { return fmt::format("struct {}", name); }
std::string struct_length_expectation(std::string_view name, std::size_t fields) {
  return fmt::format("struct {} with {} element{}", name, fields, fields == 1 ? "" : "s");
}

std::string format_float(double value) {
  // Must come before the layout below: to_chars gives these no exponent, and std::stoi would throw
  // on the text.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // -0.0 compares equal to 0, so only the sign bit tells them apart.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  // Shortest round-trip digits and exponent, then laid out: plain decimals while the
  // number has at most 16 integer digits and no more than 4 leading fraction zeros.
  char buf[64];
  // The longest shortest-form double takes 24 characters, so the buffer cannot run out.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  std::string out;
  if (sci.front() == '-') {
    out = "-";
    sci.erase(0, 1);
  }
  auto e = sci.find('e');
  std::string digits = sci.substr(0, e);
  int exp10 = std::stoi(sci.substr(e + 1));
  if (auto dot = digits.find('.'); dot != std::string::npos) digits.erase(dot, 1);
  int length = static_cast<int>(digits.size());
  // 4096 comes as "4.096e+03": digits "4096", length 4, kk 4, k 0. A positive k counts the zeros
  // to append, a negative one the digits after the point.
  int kk = exp10 + 1;  // position of the decimal point relative to the digits
  int k = kk - length;
  // Whole numbers: 1e15 has kk 16 and is written out in full, while 1e16 has kk 17 and falls
  // through to "1e16".
  if (k >= 0 && kk <= 16) {
    out += digits + std::string(static_cast<std::size_t>(k), '0') + ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk)) + "." +
           digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // 0.00001 has kk -4 and gets four zeros after the point; 1.5e-7 has kk -6 and takes the
    // exponent form.
    out += "0." + std::string(static_cast<std::size_t>(-kk), '0') + digits;
  } else {
    out += digits.substr(0, 1);
    if (length > 1) out += "." + digits.substr(1);
    out += fmt::format("e{}", kk - 1);
  }
  return out;
}

std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else if (c == 0xc2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
          // C1 control characters, U+0080 to U+009F.
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[i + 1]));
          ++i;
        } else {
          // Other UTF-8 sequences pass through byte by byte, unchanged.
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace orv::records::json
