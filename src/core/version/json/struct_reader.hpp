#pragma once
// Reading version-file records from a TextReader: a record is an object whose keys are
// matched against a field list, or an array of its field values in order.

#include "records/json/error_text.hpp"
#include "records/json/text_reader.hpp"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core::version::json {

using records::json::Members;
using records::json::Shape;
using records::json::TextError;
using records::json::TextReader;

struct Field {
  std::string_view key;
  bool required;
};

enum class ShortArray { fails, defaults };  // what an array with too few elements means

// Reads the record `name` with `fields`; read(i) reads the value of field i. Unknown
// keys are skipped, repeated ones and missing required ones fail.
template <std::size_t N, class Read>
void read_struct(TextReader& r, std::string_view name, const std::array<Field, N>& fields, Read&& read,
                 ShortArray short_array = ShortArray::fails) {
  namespace text = records::json;
  r.read_compound(text::struct_expectation(name), [&](Shape shape) {
    Members m;
    if (shape == Shape::array) {
      for (std::size_t i = 0; i < N; ++i) {
        if (!r.next_element(m)) {
          if (short_array == ShortArray::defaults) return;
          throw TextError(text::invalid_length(i, text::struct_length_expectation(name, N)));
        }
        read(i);
      }
      return;
    }
    std::array<bool, N> seen{};
    while (auto key = r.next_key(m)) {
      std::size_t i = 0;
      while (i < N && fields[i].key != *key) ++i;
      if (i < N && seen[i]) throw r.error(text::duplicate_field(*key));
      r.read_colon();
      if (i == N) {
        r.skip_value();
        continue;
      }
      seen[i] = true;
      read(i);
    }
    for (std::size_t i = 0; i < N; ++i)
      if (fields[i].required && !seen[i]) throw TextError(text::missing_field(fields[i].key));
  });
}

// An optional value: null is absent.
template <class Read>
auto read_optional(TextReader& r, Read&& read) -> std::optional<decltype(read(r))> {
  if (r.read_null()) return std::nullopt;
  return read(r);
}

template <class Read>
auto read_list(TextReader& r, Read&& read) -> std::vector<decltype(read(r))> {
  if (r.peek() != '[') throw r.invalid_type_here("a sequence");
  return r.read_compound("a sequence", [&](Shape) {
    std::vector<decltype(read(r))> out;
    Members m;
    while (r.next_element(m)) out.push_back(read(r));
    return out;
  });
}

// An object of names to values; a name given twice keeps its last value.
template <class Read>
auto read_map(TextReader& r, Read&& read) -> std::map<std::string, decltype(read(r))> {
  if (r.peek() != '{') throw r.invalid_type_here("a map");
  return r.read_compound("a map", [&](Shape) {
    std::map<std::string, decltype(read(r))> out;
    Members m;
    while (auto key = r.next_key(m)) {
      r.read_colon();
      out.insert_or_assign(std::move(*key), read(r));
    }
    return out;
  });
}

inline std::string read_text(TextReader& r) { return r.read_string(); }

}  // namespace orv::core::version::json
