#pragma once
// The binding type map: one entry per named record or enumeration that the commands reach,
// ordered by type key (name byte by byte, then id). Filled once at start-up while the
// command descriptions are collected, then held unchanged.
//
// A type's id is the 64-bit FNV-1a hash of "<name>::<module path>:<line>:<column>", where the
// module path is "orvikan" followed by the declaring file's path below src/ without its
// extension, each part joined by "::" (src/records/results.hpp: orvikan::records::results),
// and line and column are those of the declaration place.

#include "records/binding/description.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

namespace orv::records::binding {

class TypeMap {
 public:
  // The slot under `key`: none when the key is absent; a slot holding no entry is the empty
  // entry of a type whose definition is being built.
  const std::optional<NamedTypeEntry>* find(const TypeKey& key) const;
  // Inserts the empty entry under an absent key.
  void insert_empty(const TypeKey& key);
  // Stores the entry under its key; answers the slot's former content.
  std::optional<NamedTypeEntry> store(NamedTypeEntry entry);

  // The complete entry of `name` (the first by id), or nullptr.
  const NamedTypeEntry* entry(std::string_view name) const;

  std::size_t size() const { return entries_.size(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::map<TypeKey, std::optional<NamedTypeEntry>> entries_;
};

// The declaring file's module path: "src/records/results.hpp" gives "orvikan::records::results";
// a file outside src/ keeps its whole path ("tests/records/x.cpp": "orvikan::tests::records::x").
// Calls f(part) for "orvikan", then each part, in order.
template <class F>
constexpr void for_each_module_part(std::string_view file, F&& f) {
  f(std::string_view("orvikan"));
  if (file.starts_with("src/")) file.remove_prefix(4);
  if (auto dot = file.rfind('.'); dot != std::string_view::npos && file.find('/', dot) == std::string_view::npos)
    file = file.substr(0, dot);
  while (!file.empty()) {
    auto slash = file.find('/');
    f(file.substr(0, slash));
    if (slash == std::string_view::npos) break;
    file.remove_prefix(slash + 1);
  }
}

class Fnv1a64 {
 public:
  constexpr void add(std::string_view bytes) {
    for (char c : bytes) {
      hash_ ^= static_cast<unsigned char>(c);
      hash_ *= 0x100000001b3ULL;
    }
  }
  constexpr void add_decimal(std::uint32_t n) {
    char digits[10]{};
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    while (count > 0) add(std::string_view(&digits[--count], 1));
  }
  constexpr std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

constexpr std::uint64_t fnv1a64(std::string_view bytes) {
  Fnv1a64 h;
  h.add(bytes);
  return h.value();
}

constexpr std::uint64_t type_id(std::string_view name, const DeclarationPlace& place) {
  Fnv1a64 h;
  h.add(name);
  h.add("::");
  bool first = true;
  for_each_module_part(place.file, [&](std::string_view part) {
    if (!first) h.add("::");
    first = false;
    h.add(part);
  });
  h.add(":");
  h.add_decimal(place.line);
  h.add(":");
  h.add_decimal(place.column);
  return h.value();
}

}  // namespace orv::records::binding
