#pragma once
// The error texts of record readers, worded like the strict JSON reader the front-end and
// the web services are used to: "invalid type: string \"abc\", expected u64",
// "missing field `x`", "invalid length 6, expected struct X with 7 elements".

#include <cstdint>
#include <string>
#include <string_view>

namespace orv::records::json {

// Found values ("unexpected" parts) of invalid-type and invalid-value texts.
std::string found_null();
std::string found_bool(bool value);
std::string found_unsigned(std::uint64_t value);
std::string found_signed(std::int64_t value);
std::string found_float(double value);
std::string found_string(std::string_view text);
std::string found_sequence();
std::string found_map();

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t count, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);

// "struct Name" and "struct Name with N elements" (" element" for one field).
std::string struct_expectation(std::string_view name);
std::string struct_length_expectation(std::string_view name, std::size_t fields);

// Shortest text that reads back to the same double: "4096.0", "0.1", "1e16", "1.5e-7".
std::string format_float(double value);

// A text between double quotes with quotes, backslashes and control characters escaped
// ("\n", "\u{1}"), as error texts quote found strings.
std::string debug_quote(std::string_view text);

}  // namespace orv::records::json
