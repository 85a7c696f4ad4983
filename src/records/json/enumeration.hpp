#pragma once
// One declaration per enumeration drives its writer, the reader of an enumeration of
// names, and its binding description:
//
//   template <> struct EnumInfo<LogSource> {
//     static constexpr std::string_view name = "LogSource";
//     static constexpr auto place = here();
//     static constexpr auto tagging = Tagging::external();
//     static constexpr auto variants = std::make_tuple(unit("stdout"), unit("stderr"));
//     static std::size_t index(LogSource s) { return static_cast<std::size_t>(s); }
//   };
//
// Variants, in declaration order: unit("name"); unnamed<T>("Name"), one value of T;
// named("name", fields...), fields of the value (json::required(...)) written beside the
// tag; named_record<R>("Name"), an R with its own field table. `index` names the variant a
// value holds.
//
// Tagging and the written form:
//   external   a unit variant is its name: "stdout"
//   internal   {"<tag>":"<name>", the variant's named fields}: {"status":"failed","reason":".."}
//   untagged   the variant's own value, nothing naming it: "x" or {"rules":..,"value":..}
// An external enumeration of unit variants is also read: a string naming a variant, else
// "unknown variant `x`, expected `a` or `b`" (one of `a`, `b`, `c` for more); another
// value fails "invalid type: .., expected enum Name". Other enumerations that are read
// give their own `from_text` in EnumInfo.

#include "records/json/record.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

namespace orv::records::json {

struct Tagging {
  enum class Kind { external, internal, untagged };
  Kind kind = Kind::external;
  std::string_view tag = {};

  static constexpr Tagging external() { return {Kind::external, {}}; }
  static constexpr Tagging internal(std::string_view tag) { return {Kind::internal, tag}; }
  static constexpr Tagging untagged() { return {Kind::untagged, {}}; }
};

struct UnitVariant {
  std::string_view name;
};

template <class T>
struct UnnamedVariant {
  using value_type = T;
  std::string_view name;
};

template <class... F>
struct NamedVariant {
  std::string_view name;
  std::tuple<F...> fields;
};

template <class R>
struct RecordVariant {
  using record_type = R;
  std::string_view name;
};

constexpr UnitVariant unit(std::string_view name) { return {name}; }
template <class T>
constexpr UnnamedVariant<T> unnamed(std::string_view name) {
  return {name};
}
template <class... F>
constexpr NamedVariant<F...> named(std::string_view name, F... fields) {
  return {name, std::make_tuple(fields...)};
}
template <class R>
constexpr RecordVariant<R> named_record(std::string_view name) {
  return {name};
}

template <class E>
struct EnumInfo;

template <class E>
concept Enumeration = requires {
  { EnumInfo<E>::name } -> std::convertible_to<std::string_view>;
  EnumInfo<E>::variants;
  EnumInfo<E>::tagging;
};

template <class E>
constexpr std::size_t variant_count = std::tuple_size_v<std::decay_t<decltype(EnumInfo<E>::variants)>>;

// Calls f(variant, index) for each variant in declaration order.
template <class E, class F>
void for_each_variant(F&& f) {
  constexpr auto& variants = EnumInfo<E>::variants;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (f(std::get<I>(variants), std::integral_constant<std::size_t, I>{}), ...);
  }(std::make_index_sequence<variant_count<E>>{});
}

template <class V>
constexpr bool is_unit_variant = std::is_same_v<std::decay_t<V>, UnitVariant>;

template <class E>
constexpr bool is_name_enumeration = [] {
  if (EnumInfo<E>::tagging.kind != Tagging::Kind::external) return false;
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (is_unit_variant<std::tuple_element_t<I, std::decay_t<decltype(EnumInfo<E>::variants)>>> && ...);
  }(std::make_index_sequence<variant_count<E>>{});
}();

// "`a` or `b`", "one of `a`, `b`, `c`".
template <class E>
std::string variant_expectation() {
  std::string names;
  for_each_variant<E>([&](const auto& v, auto i) {
    if constexpr (decltype(i)::value > 0) names += variant_count<E> == 2 ? " or " : ", ";
    names += '`';
    names += v.name;
    names += '`';
  });
  return variant_count<E> > 2 ? "one of " + names : names;
}

template <Enumeration E>
struct Codec<E> {
  using Info = EnumInfo<E>;

  static std::string expectation() { return "enum " + std::string(Info::name); }

  static E from_text(TextReader& r)
    requires(is_name_enumeration<E> || requires(TextReader& t) { Info::from_text(t); })
  {
    if constexpr (requires(TextReader& t) { Info::from_text(t); }) {
      return Info::from_text(r);
    } else {
      if (r.peek() != '"') throw r.invalid_type_here(expectation());
      std::string s = r.read_string();
      std::size_t found = variant_count<E>;
      for_each_variant<E>([&](const auto& v, auto i) {
        if (found == variant_count<E> && v.name == s) found = i;
      });
      if (found == variant_count<E>)
        throw r.error("unknown variant `" + s + "`, expected " + variant_expectation<E>());
      return static_cast<E>(found);
    }
  }

  static void write(std::string& out, const E& value) {
    const std::size_t active = Info::index(value);
    for_each_variant<E>([&](const auto& v, auto i) {
      if (i == active) write_variant<decltype(i)::value>(out, v, value);
    });
  }

 private:
  template <std::size_t I, class V>
  static void write_variant(std::string& out, const V& v, const E& value) {
    constexpr Tagging tagging = Info::tagging;
    if constexpr (is_unit_variant<V>) {
      if constexpr (tagging.kind == Tagging::Kind::internal) {
        open_tagged(out, tagging.tag, v.name);
        out += '}';
      } else {
        write_string(out, v.name);
      }
    } else if constexpr (requires { typename V::value_type; }) {
      static_assert(tagging.kind == Tagging::Kind::untagged, "an unnamed variant stands alone");
      Codec<typename V::value_type>::write(out, std::get<I>(value));
    } else if constexpr (requires { typename V::record_type; }) {
      static_assert(tagging.kind == Tagging::Kind::untagged, "a record variant stands alone");
      Codec<typename V::record_type>::write(out, std::get<I>(value));
    } else {
      static_assert(tagging.kind == Tagging::Kind::internal, "named fields stand beside a tag");
      open_tagged(out, tagging.tag, v.name);
      std::apply(
          [&](const auto&... field) {
            ((out += ',', write_string(out, field.key), out += ':',
              Codec<typename std::decay_t<decltype(field)>::value_type>::write(out, value.*field.member)),
             ...);
          },
          v.fields);
      out += '}';
    }
  }

  static void open_tagged(std::string& out, std::string_view tag, std::string_view name) {
    out += '{';
    write_string(out, tag);
    out += ':';
    write_string(out, name);
  }
};

}  // namespace orv::records::json
