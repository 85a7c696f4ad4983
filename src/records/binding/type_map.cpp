/*
 * Keeps named type entries in key order, where an empty slot marks a type still being built.
 */
#include "records/binding/type_map.hpp"

namespace orv::records::binding {

const std::optional<NamedTypeEntry>* TypeMap::find(const TypeKey& key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

void TypeMap::insert_empty(const TypeKey& key) { entries_.try_emplace(key); }

std::optional<NamedTypeEntry> TypeMap::store(NamedTypeEntry entry) {
  // Creates an empty slot for a new key, so the answer is then nullopt.
  auto& slot = entries_[entry.key];
  std::optional<NamedTypeEntry> former = std::move(slot);
  slot = std::move(entry);
  return former;
}

const NamedTypeEntry* TypeMap::entry(std::string_view name) const {
  // Id 0 sorts first, so this lands on the name's lowest id.
  auto it = entries_.lower_bound(TypeKey{name, 0});
  if (it == entries_.end() || it->first.name != name || !it->second) return nullptr;
  return &*it->second;
}

}  // namespace orv::records::binding
