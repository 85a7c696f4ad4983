#pragma once
// Type descriptions for the front-end's typed bindings: what a command argument, a
// command result or a record field looks like in JSON. Named records and enumerations are
// described once, as entries of the type map (type_map.hpp); everywhere else they appear as
// a reference to that entry. Every text is a constant of the program, referred to here.

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orv::records::binding {

// A value-semantic owner of one T, so descriptions nest (a list of a nullable of ..).
template <class T>
class Box {
 public:
  Box(T value) : p_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit by design
  Box(const Box& other) : p_(std::make_unique<T>(*other.p_)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) p_ = std::make_unique<T>(*other.p_);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  const T& operator*() const { return *p_; }
  const T* operator->() const { return p_.get(); }
  friend bool operator==(const Box& a, const Box& b) { return *a.p_ == *b.p_; }

 private:
  std::unique_ptr<T> p_;
};

enum class PrimitiveCode : std::uint8_t {
  i32 = 2,
  i64 = 3,
  u32 = 8,
  u64 = 9,
  usize = 11,  // an address-wide count
  boolean = 14,
  string = 16,
};

// A named type's key in the map: ordered by name (bytes), then by id.
struct TypeKey {
  std::string_view name;
  std::uint64_t id = 0;
  friend auto operator<=>(const TypeKey&, const TypeKey&) = default;
};

// Where a named type is declared: the source file relative to the project root.
struct DeclarationPlace {
  std::string_view file;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  friend bool operator==(const DeclarationPlace&, const DeclarationPlace&) = default;
};

struct TypeDescription;

struct Primitive {
  PrimitiveCode code;
  friend bool operator==(const Primitive&, const Primitive&) = default;
};

struct Nullable {
  Box<TypeDescription> inner;
  friend bool operator==(const Nullable&, const Nullable&) = default;
};

struct List {
  Box<TypeDescription> item;
  std::optional<std::size_t> length;  // never set here
  bool unique = false;                // never set here
  friend bool operator==(const List&, const List&) = default;
};

struct Map {
  Box<TypeDescription> key;
  Box<TypeDescription> value;
  friend bool operator==(const Map&, const Map&) = default;
};

// The empty tuple is "unit": no value (JSON null).
struct Tuple {
  std::vector<TypeDescription> elements;
  friend bool operator==(const Tuple&, const Tuple&) = default;
};

struct GenericArgument {
  std::string_view parameter;
  Box<TypeDescription> type;
  friend bool operator==(const GenericArgument&, const GenericArgument&) = default;
};

struct NamedReference {
  std::vector<GenericArgument> generics;
  std::string_view name;
  TypeKey key;
  friend bool operator==(const NamedReference&, const NamedReference&) = default;
};

struct FieldDescription {
  std::optional<std::string_view> name;  // the JSON key; none for an unnamed variant field
  std::string_view doc;
  std::optional<std::string_view> deprecation;
  Box<TypeDescription> type;
  bool optional = false;  // the key may be missing
  bool flatten = false;
  friend bool operator==(const FieldDescription&, const FieldDescription&) = default;
};

struct StructDescription {
  std::string_view name;
  TypeKey key;
  std::vector<std::string_view> generics;
  std::vector<FieldDescription> fields;
  std::optional<std::string_view> tag;
  friend bool operator==(const StructDescription&, const StructDescription&) = default;
};

struct UnitFields {
  friend bool operator==(const UnitFields&, const UnitFields&) = default;
};
struct UnnamedFields {
  std::vector<FieldDescription> fields;
  friend bool operator==(const UnnamedFields&, const UnnamedFields&) = default;
};
struct NamedFields {
  std::vector<FieldDescription> fields;
  std::optional<std::string_view> tag;
  friend bool operator==(const NamedFields&, const NamedFields&) = default;
};

struct VariantDescription {
  std::string_view name;
  std::string_view doc;
  std::optional<std::string_view> deprecation;
  bool skip = false;
  std::variant<UnitFields, UnnamedFields, NamedFields> fields;
  friend bool operator==(const VariantDescription&, const VariantDescription&) = default;
};

struct EnumTagging {
  enum class Kind { external, internal, adjacent, untagged };
  Kind kind = Kind::external;
  std::string_view tag;      // internal, adjacent
  std::string_view content;  // adjacent
  friend bool operator==(const EnumTagging&, const EnumTagging&) = default;
};

struct EnumDescription {
  std::string_view name;
  TypeKey key;
  std::vector<std::string_view> generics;
  EnumTagging tagging;
  std::vector<VariantDescription> variants;
  friend bool operator==(const EnumDescription&, const EnumDescription&) = default;
};

struct TypeDescription {
  std::variant<Primitive, Nullable, List, Map, Tuple, StructDescription, EnumDescription, NamedReference> kind;

  template <class K>
  const K* as() const {
    return std::get_if<K>(&kind);
  }
  friend bool operator==(const TypeDescription&, const TypeDescription&) = default;
};

inline TypeDescription primitive(PrimitiveCode code) { return {Primitive{code}}; }
inline TypeDescription nullable(TypeDescription inner) { return {Nullable{std::move(inner)}}; }
inline TypeDescription list_of(TypeDescription item) { return {List{std::move(item), std::nullopt, false}}; }
inline TypeDescription unit() { return {Tuple{}}; }
inline TypeDescription reference(NamedReference ref) { return {std::move(ref)}; }

// The definition a named type entry holds.
using Definition = std::variant<StructDescription, EnumDescription>;

struct NamedTypeEntry {
  std::string_view name;
  std::string_view doc;
  std::optional<std::string_view> deprecation;
  Definition definition;
  TypeKey key;
  DeclarationPlace place;
  friend bool operator==(const NamedTypeEntry&, const NamedTypeEntry&) = default;
};

}  // namespace orv::records::binding
