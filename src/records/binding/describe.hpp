#pragma once
// Descriptions made from the same field tables and enumeration tables that drive the JSON
// readers and writers (RecordInfo, EnumInfo), so the bindings cannot drift from the JSON.
//
//   TypeMap map;
//   TypeDescription d = describe<std::vector<records::Instance>>(map);  // a list of a reference
//   NamedReference r = register_type<records::Instance>(map);            // once per type
//
// Kinds: std::string, path, Uuid and Timestamp are strings; bool; std::int32_t, std::int64_t,
// std::uint32_t and std::uint64_t their integers (a field marked as_count() is the
// address-wide count); std::optional<T> is nullable T; std::vector<T> a list;
// std::map<std::string, T> a map; a record or enumeration a reference to its entry. A field
// is optional (its key may be missing) when it is defaulted or left out when none.
// Other layers describe their own kinds by specialising TypeDescriber<T>.

#include "records/binding/description.hpp"
#include "records/binding/type_map.hpp"
#include "records/json/enumeration.hpp"
#include "records/json/record.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace orv::records::binding {

template <class T>
struct TypeDescriber {
  static_assert(sizeof(T) == 0,
                "a type that crosses the command boundary needs a describer: a record or enumeration "
                "table with its name and place, or a TypeDescriber specialisation");
  static TypeDescription describe(TypeMap&);
};

template <class T>
TypeDescription describe(TypeMap& map) {
  return TypeDescriber<T>::describe(map);
}

// The table of a named type: RecordInfo for a record, EnumInfo for an enumeration.
template <class T>
struct NamedInfo;
template <json::Record R>
struct NamedInfo<R> : json::RecordInfo<R> {};
template <json::Enumeration E>
struct NamedInfo<E> : json::EnumInfo<E> {};

template <class T>
concept Named = requires {
  { NamedInfo<T>::name } -> std::convertible_to<std::string_view>;
  { NamedInfo<T>::place } -> std::convertible_to<json::SourcePlace>;
};

constexpr DeclarationPlace declaration_place(const json::SourcePlace& at) { return {at.file, at.line, at.column}; }

template <Named T>
constexpr DeclarationPlace place_of() {
  return declaration_place(NamedInfo<T>::place);
}

template <Named T>
constexpr TypeKey type_key() {
  return {NamedInfo<T>::name, type_id(NamedInfo<T>::name, place_of<T>())};
}

template <Named T>
constexpr std::string_view type_doc() {
  if constexpr (requires { NamedInfo<T>::doc; }) {
    return NamedInfo<T>::doc;
  } else {
    return {};
  }
}

template <Named T>
NamedReference reference_to() {
  return NamedReference{{}, NamedInfo<T>::name, type_key<T>()};
}

template <Named T>
Definition type_definition(TypeMap& map);

// Enters T, and every named type its definition reaches, into the map once; a type met
// again, also while its own definition is being built, only gives its reference.
template <Named T>
NamedReference register_type(TypeMap& map) {
  const TypeKey key = type_key<T>();
  if (!map.find(key)) {
    map.insert_empty(key);
    Definition definition = type_definition<T>(map);
    map.store(NamedTypeEntry{
        .name = NamedInfo<T>::name,
        .doc = type_doc<T>(),
        .deprecation = std::nullopt,
        .definition = std::move(definition),
        .key = key,
        .place = place_of<T>(),
    });
  }
  return reference_to<T>();
}

// The reference to T through its registration.
template <Named T>
NamedReference type_reference(TypeMap& map) {
  return register_type<T>(map);
}

template <class F>
FieldDescription field_description(const F& field, TypeMap& map) {
  using T = typename F::value_type;
  TypeDescription type = field.count ? primitive(PrimitiveCode::usize) : describe<T>(map);
  return FieldDescription{
      .name = field.key,
      .doc = field.doc,
      .deprecation = std::nullopt,
      .type = std::move(type),
      .optional = field.presence == json::Presence::defaulted || field.omit_none,
      .flatten = false,
  };
}

template <json::Record R>
std::vector<FieldDescription> record_fields(TypeMap& map) {
  std::vector<FieldDescription> fields;
  fields.reserve(json::field_count<R>);
  json::for_each_field<R>([&](const auto& field, auto) { fields.push_back(field_description(field, map)); });
  return fields;
}

template <class V>
VariantDescription variant_description(const V& v, TypeMap& map) {
  VariantDescription out{.name = v.name, .doc = {}, .deprecation = std::nullopt, .skip = false, .fields = UnitFields{}};
  if constexpr (json::is_unit_variant<V>) {
    // no fields
  } else if constexpr (requires { typename V::value_type; }) {
    UnnamedFields unnamed;
    unnamed.fields.push_back(FieldDescription{.name = std::nullopt,
                                              .doc = {},
                                              .deprecation = std::nullopt,
                                              .type = describe<typename V::value_type>(map),
                                              .optional = false,
                                              .flatten = false});
    out.fields = std::move(unnamed);
  } else if constexpr (requires { typename V::record_type; }) {
    out.fields = NamedFields{record_fields<typename V::record_type>(map), std::nullopt};
  } else {
    NamedFields named;
    std::apply([&](const auto&... field) { (named.fields.push_back(field_description(field, map)), ...); },
               v.fields);
    out.fields = std::move(named);
  }
  return out;
}

inline EnumTagging enum_tagging(const json::Tagging& t) {
  switch (t.kind) {
    case json::Tagging::Kind::internal: return {EnumTagging::Kind::internal, t.tag, {}};
    case json::Tagging::Kind::untagged: return {EnumTagging::Kind::untagged, {}, {}};
    case json::Tagging::Kind::external: break;
  }
  return {EnumTagging::Kind::external, {}, {}};
}

template <Named T>
Definition type_definition(TypeMap& map) {
  if constexpr (json::Record<T>) {
    return StructDescription{
        .name = NamedInfo<T>::name,
        .key = type_key<T>(),
        .generics = {},
        .fields = record_fields<T>(map),
        .tag = std::nullopt,
    };
  } else {
    EnumDescription e{
        .name = NamedInfo<T>::name,
        .key = type_key<T>(),
        .generics = {},
        .tagging = enum_tagging(NamedInfo<T>::tagging),
        .variants = {},
    };
    e.variants.reserve(json::variant_count<T>);
    json::for_each_variant<T>([&](const auto& v, auto) { e.variants.push_back(variant_description(v, map)); });
    return e;
  }
}

template <PrimitiveCode C>
struct PrimitiveDescriber {
  static TypeDescription describe(TypeMap&) { return primitive(C); }
};

template <>
struct TypeDescriber<std::string> : PrimitiveDescriber<PrimitiveCode::string> {};
template <>
struct TypeDescriber<std::filesystem::path> : PrimitiveDescriber<PrimitiveCode::string> {};
template <>
struct TypeDescriber<Uuid> : PrimitiveDescriber<PrimitiveCode::string> {};
template <>
struct TypeDescriber<Timestamp> : PrimitiveDescriber<PrimitiveCode::string> {};
template <>
struct TypeDescriber<bool> : PrimitiveDescriber<PrimitiveCode::boolean> {};
template <>
struct TypeDescriber<std::int32_t> : PrimitiveDescriber<PrimitiveCode::i32> {};
template <>
struct TypeDescriber<std::int64_t> : PrimitiveDescriber<PrimitiveCode::i64> {};
template <>
struct TypeDescriber<std::uint32_t> : PrimitiveDescriber<PrimitiveCode::u32> {};
template <>
struct TypeDescriber<std::uint64_t> : PrimitiveDescriber<PrimitiveCode::u64> {};

template <class T>
struct TypeDescriber<std::optional<T>> {
  static TypeDescription describe(TypeMap& map) { return nullable(binding::describe<T>(map)); }
};

template <class T>
struct TypeDescriber<std::vector<T>> {
  static TypeDescription describe(TypeMap& map) { return list_of(binding::describe<T>(map)); }
};

template <class T>
struct TypeDescriber<std::map<std::string, T>> {
  static TypeDescription describe(TypeMap& map) {
    TypeDescription key = primitive(PrimitiveCode::string);
    return {Map{std::move(key), binding::describe<T>(map)}};
  }
};

template <Named T>
struct TypeDescriber<T> {
  static TypeDescription describe(TypeMap& map) { return reference(register_type<T>(map)); }
};

}  // namespace orv::records::binding
