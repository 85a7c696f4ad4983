#pragma once
// Pieces of compact JSON text as the front-end reads it: escaped strings, times, UUIDs.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::records {

// A point in time in UTC, to the nanosecond.
using Timestamp = std::chrono::sys_time<std::chrono::nanoseconds>;

// A UUID as its 16 bytes.
struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // 36 characters: lower-case hex digits in groups of 8-4-4-4-12.
  std::string to_string() const;
  // The 32 lower-case hex digits without hyphens.
  std::string to_hex() const;
  // A random UUID, version 4, from the system's cryptographic source.
  static Uuid random_v4();
  // Accepts that form in either case, and 32 digits without hyphens.
  static std::optional<Uuid> parse(std::string_view text);
  bool operator==(const Uuid&) const = default;
};

}  // namespace orv::records

namespace orv::records::json {

// Appends `text` as a JSON string: \" \\ \b \f \n \r \t, other control characters as
// \u00xx, everything else unchanged. Bytes that are not UTF-8 become U+FFFD.
void write_string(std::string& out, std::string_view text);

// `text` with every byte that is not part of a valid UTF-8 sequence turned into U+FFFD.
std::string lossy_utf8(std::string_view text);

// Re-lays a compact JSON text in the pretty form: every member of a non-empty object or
// array on its own line, indented two spaces per level, ": " between key and value; empty
// ones stay "[]" and "{}"; no line break at the end.
std::string pretty(std::string_view compact);

// 2025-06-01T10:00:00Z, with .mmm, .uuuuuu or .nnnnnnnnn when the second has a fraction.
std::string format_time(Timestamp t);

}  // namespace orv::records::json
