#pragma once
// One declaration per record drives its reader (argument value and JSON text), its writer,
// and later its binding description:
//
//   template <> struct RecordInfo<LoaderVersion> {
//     static constexpr std::string_view name = "LoaderVersion";
//     static constexpr auto place = here();  // where it is declared
//     static constexpr auto fields = std::make_tuple(
//         json::required("version", &LoaderVersion::version),
//         json::defaulted("stable", &LoaderVersion::stable));   // default: the member's initialiser
//   };
//
// `place` (and an optional `doc`, the type's doc text) make the record describable for the
// front-end's bindings (records/binding). A field may also be read under a second key
// (`.or_key("project_id")`, a service's own spelling; written under the first), left out of
// the written object when it holds none (`.left_out_when_none()`), or be described as an
// address-wide count (`.as_count()`).
//
// Reading (both forms): an object is read key by key (argument values in ascending byte
// order, text in text order), unknown keys skipped, a known key twice "duplicate field",
// then the first absent required field in declaration order "missing field"; absent
// optional fields are none, absent defaulted fields keep their default. An array is read
// by position in declaration order; defaulted fields may run off its end, any other field
// off the end fails "invalid length i, expected struct X with N elements"; surplus elements
// fail "invalid length n, expected fewer elements in array" (argument values) or
// "trailing characters" (text); a table with `whole_arrays = true` lets no field run off
// the end. Any other value: "invalid type: ..., expected struct X".
// A field met under both of its keys is "duplicate field" too; errors name the first key.
// Writing: "{", every field in declaration order as "key":value (none as null), "}".

#include "records/json/codec.hpp"

#include <array>
#include <cstdint>
#include <source_location>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace orv::records::json {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
constexpr bool is_optional_v = is_optional<T>::value;

// required: absent fails. optional: a std::optional; absent or null gives none (written as
// null, so it is "nullable" in a binding description). defaulted: absent keeps the member's
// default initialiser (the one kind a binding marks as a key that may be missing).
enum class Presence { required, optional, defaulted };

template <class R, class T>
struct Field {
  using record_type = R;
  using value_type = T;
  std::string_view key;
  T R::*member;
  Presence presence;
  std::string_view doc;
  std::string_view other_key = {};  // also read under this key; empty: none
  bool omit_none = false;
  bool count = false;

  constexpr Field or_key(std::string_view other) const {
    Field f = *this;
    f.other_key = other;
    return f;
  }
  constexpr Field left_out_when_none() const {
    static_assert(is_optional_v<T>, "only a std::optional can hold none");
    Field f = *this;
    f.omit_none = true;
    return f;
  }
  constexpr Field as_count() const {
    static_assert(std::is_same_v<T, std::size_t>, "a count is a std::size_t");
    Field f = *this;
    f.count = true;
    return f;
  }
  bool has_key(std::string_view k) const { return k == key || (!other_key.empty() && k == other_key); }
};

template <class R, class T>
constexpr Field<R, T> required(std::string_view key, T R::*member, std::string_view doc = {}) {
  return {key, member, Presence::required, doc};
}
template <class R, class T>
constexpr Field<R, T> optional(std::string_view key, T R::*member, std::string_view doc = {}) {
  static_assert(is_optional<T>::value, "an optional field holds a std::optional");
  return {key, member, Presence::optional, doc};
}
template <class R, class T>
constexpr Field<R, T> defaulted(std::string_view key, T R::*member, std::string_view doc = {}) {
  return {key, member, Presence::defaulted, doc};
}

// A place in the sources, kept as plain values (the file relative to the project root).
struct SourcePlace {
  const char* file;
  std::uint32_t line;
  std::uint32_t column;
};

consteval SourcePlace here(std::source_location at = std::source_location::current()) {
  return {at.file_name(), at.line(), at.column()};
}

// Specialised once per record, next to the record's struct.
template <class R>
struct RecordInfo;

template <class R>
concept Record = requires {
  { RecordInfo<R>::name } -> std::convertible_to<std::string_view>;
  RecordInfo<R>::fields;
};

template <class R>
constexpr std::size_t field_count = std::tuple_size_v<std::decay_t<decltype(RecordInfo<R>::fields)>>;

// True when the record's array form must give every field.
template <class R>
constexpr bool whole_arrays = [] {
  if constexpr (requires { RecordInfo<R>::whole_arrays; }) {
    return RecordInfo<R>::whole_arrays;
  } else {
    return false;
  }
}();

// Calls f(field, index) for each field in declaration order.
template <class R, class F>
void for_each_field(F&& f) {
  constexpr auto& fields = RecordInfo<R>::fields;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (f(std::get<I>(fields), std::integral_constant<std::size_t, I>{}), ...);
  }(std::make_index_sequence<field_count<R>>{});
}

// Calls f(field) for the field whose index is `index`; false when there is none.
template <class R, class F>
bool with_field(std::size_t index, F&& f) {
  bool found = false;
  for_each_field<R>([&](const auto& field, auto i) {
    if (i == index) {
      found = true;
      f(field);
    }
  });
  return found;
}

template <class R>
std::size_t field_index(std::string_view key) {
  std::size_t index = field_count<R>;
  for_each_field<R>([&](const auto& field, auto i) {
    if (index == field_count<R> && field.has_key(key)) index = i;
  });
  return index;
}

template <Record R>
struct Codec<R> {
  static constexpr std::size_t N = field_count<R>;

  static std::string expectation() { return struct_expectation(RecordInfo<R>::name); }
  static std::string length_expectation() {
    return struct_length_expectation(RecordInfo<R>::name, N);
  }

  template <class Error>
  static void check_absent(const std::array<bool, N>& seen) {
    for_each_field<R>([&](const auto& field, auto i) {
      if (!seen[i] && field.presence == Presence::required) {
        throw Error(missing_field(field.key));
      }
    });
  }

  static R from_value(const nlohmann::json& v) {
    R out{};
    if (v.is_object()) {
      std::array<bool, N> seen{};
      for (const auto& [key, value] : v.items()) {
        std::size_t i = field_index<R>(key);
        if (i == N) continue;
        with_field<R>(i, [&](const auto& field) {
          using T = typename std::decay_t<decltype(field)>::value_type;
          if (seen[i]) throw orv::Error(duplicate_field(field.key));
          out.*field.member = Codec<T>::from_value(value);
        });
        seen[i] = true;
      }
      check_absent<orv::Error>(seen);
      return out;
    }
    if (!v.is_array()) fail_type(v, expectation());
    for_each_field<R>([&](const auto& field, auto i) {
      using T = typename std::decay_t<decltype(field)>::value_type;
      if (i < v.size()) {
        out.*field.member = Codec<T>::from_value(v[i]);
      } else if (field.presence != Presence::defaulted || whole_arrays<R>) {
        throw orv::Error(invalid_length(i, length_expectation()));
      }
    });
    if (v.size() > N) throw orv::Error(invalid_length(v.size(), "fewer elements in array"));
    return out;
  }

  static R from_text(TextReader& r) {
    return r.read_compound(expectation(), [&](Shape shape) {
      R out{};
      Members m;
      if (shape == Shape::object) {
        std::array<bool, N> seen{};
        while (auto key = r.next_key(m)) {
          std::size_t i = field_index<R>(*key);
          if (i == N) {
            r.read_colon();
            r.skip_value();
            continue;
          }
          with_field<R>(i, [&](const auto& field) {
            using T = typename std::decay_t<decltype(field)>::value_type;
            if (seen[i]) throw TextError(duplicate_field(field.key));
            r.read_colon();
            out.*field.member = Codec<T>::from_text(r);
          });
          seen[i] = true;
        }
        check_absent<TextError>(seen);
        return out;
      }
      bool ended = false;
      for_each_field<R>([&](const auto& field, auto i) {
        using T = typename std::decay_t<decltype(field)>::value_type;
        if (!ended && r.next_element(m)) {
          out.*field.member = Codec<T>::from_text(r);
          return;
        }
        ended = true;
        if (field.presence != Presence::defaulted || whole_arrays<R>) {
          throw TextError(invalid_length(i, length_expectation()));
        }
      });
      return out;
    });
  }

  static void write(std::string& out, const R& record) {
    out += '{';
    bool first = true;
    for_each_field<R>([&](const auto& field, auto) {
      using T = typename std::decay_t<decltype(field)>::value_type;
      if constexpr (is_optional_v<T>) {
        if (field.omit_none && !(record.*field.member)) return;
      }
      if (!first) out += ',';
      first = false;
      write_string(out, field.key);
      out += ':';
      Codec<T>::write(out, record.*field.member);
    });
    out += '}';
  }
};

}  // namespace orv::records::json
