/*
 * Turns UUIDs, text and times into the characters used in JSON, and reads UUID text back into
 * bytes. Both lossy_utf8 and write_string hand bytes from 0x80 up to append_utf8_or_replacement
 * and advance by the count it returns, so they treat bad input alike. Indenting is a separate
 * pass: pretty walks finished compact text, tracking nesting depth without interpreting the
 * values.
 */
#include "records/json/write.hpp"

#include "base/text.hpp"
#include "base/time.hpp"

#include <fmt/format.h>
#include <openssl/rand.h>

#include <cstdlib>

namespace orv::records {

std::string Uuid::to_string() const {
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Two digits per byte put the hyphens after 8, 12, 16 and 20 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += fmt::format("{:02x}", bytes[i]);
  }
  return out;
}

std::string Uuid::to_hex() const {
  std::string out;
  out.reserve(32);
  for (auto b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

Uuid Uuid::random_v4() {
  Uuid id;
  // Without random bytes the process ends, so no caller ever receives a predictable id.
  if (RAND_bytes(id.bytes.data(), static_cast<int>(id.bytes.size())) != 1) std::abort();
  // The upper half of byte 6 holds the version and the top two bits of byte 8 the variant; the
  // other bits stay random. For example 0xab becomes 0x4b here, and 0xff in byte 8 becomes 0xbf.
  id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0f) | 0x40);
  id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3f) | 0x80);
  return id;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  std::string digits;
  if (text.size() == 36) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
      // Fails on a missing hyphen at one of the four places as well as on a hyphen anywhere else,
      // so digits ends up with exactly 32 characters.
      if ((text[i] == '-') != hyphen_place) return std::nullopt;
      if (!hyphen_place) digits += text[i];
    }
  } else if (text.size() == 32) {
    digits = text;
  } else {
    return std::nullopt;
  }
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Uuid out;
  for (std::size_t i = 0; i < 16; ++i) {
    int hi = hex(digits[2 * i]), lo = hex(digits[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return out;
}

}  // namespace orv::records

namespace orv::records::json {

namespace {

// Appends the UTF-8 sequence at text[i], or U+FFFD for a byte that starts none; returns
// the bytes used.
std::size_t append_utf8_or_replacement(std::string& out, std::string_view text, std::size_t i) {
  const std::size_t n = orv::text::utf8_sequence_length(text, i);
  if (n == 0) {
    out += "\xef\xbf\xbd";
    // Advancing by a single byte lets a valid sequence right behind a bad byte still be found.
    return 1;
  }
  out.append(text.substr(i, n));
  return n;
}

}  // namespace

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) i += append_utf8_or_replacement(out, text, i);
  return out;
}

void write_string(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    // A run of plain ASCII goes in at once.
    std::size_t end = i;
    while (end < text.size()) {
      const auto b = static_cast<unsigned char>(text[end]);
      if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
      ++end;
    }
    if (end != i) {
      out.append(text.data() + i, end - i);
      i = end;
      // A run that reaches the end must stop here, since text[i] below would lie past the text.
      if (i == text.size()) break;
    }
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      i += append_utf8_or_replacement(out, text, i);
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += fmt::format("\\u{:04x}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

std::string pretty(std::string_view compact) {
  std::string out;
  out.reserve(compact.size() * 2);
  std::size_t depth = 0;
  auto newline = [&] {
    out += '\n';
    out.append(depth * 2, ' ');
  };
  for (std::size_t i = 0; i < compact.size(); ++i) {
    char c = compact[i];
    switch (c) {
      case '"': {
        // An escaped character is stepped over together with its backslash, so the inner quote of
        // "a\"b" does not end the string. Brackets, commas and colons inside strings are thereby
        // copied untouched.
        std::size_t j = i + 1;
        while (j < compact.size() && compact[j] != '"') j += compact[j] == '\\' ? 2 : 1;
        out.append(compact.substr(i, j + 1 - i));
        i = j;
        break;
      }
      case '{':
      case '[':
        out += c;
        if (i + 1 < compact.size() && (compact[i + 1] == '}' || compact[i + 1] == ']')) {
          out += compact[++i];
        } else {
          ++depth;
          newline();
        }
        break;
      case '}':
      case ']':
        // Lowered before the line break so that the closing bracket lines up with the line of its
        // opener. The input's brackets must balance.
        --depth;
        newline();
        out += c;
        break;
      case ',':
        out += c;
        newline();
        break;
      case ':': out += ": "; break;
      default: out += c;
    }
  }
  return out;
}

std::string format_time(Timestamp t) { return time::format_utc(t, "Z"); }

}  // namespace orv::records::json
