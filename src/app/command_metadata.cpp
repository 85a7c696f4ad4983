/*
 * Walks the command table, letting each row describe itself into one shared type map, and hands
 * back the descriptions together with that map.
 */
#include "app/command_metadata.hpp"

#include "app/channel.hpp"

namespace orv::app {

namespace b = records::binding;

b::NamedReference register_channel_type(b::TypeMap& map) {
  const b::DeclarationPlace place = b::declaration_place(ChannelTypeInfo::place);
  const b::TypeKey key{ChannelTypeInfo::name, b::type_id(ChannelTypeInfo::name, place)};
  // Each channel argument comes through here, so only the first call on a map stores the
  // definition. Later calls just get a fresh reference, to which the caller adds the carried
  // record.
  if (!map.find(key)) {
    map.insert_empty(key);
    b::StructDescription definition{
        .name = ChannelTypeInfo::name,
        .key = key,
        .generics = {ChannelTypeInfo::parameter},
        .fields = {},
        .tag = std::nullopt,
    };
    map.store(b::NamedTypeEntry{
        .name = ChannelTypeInfo::name,
        .doc = ChannelTypeInfo::doc,
        .deprecation = std::nullopt,
        .definition = std::move(definition),
        .key = key,
        .place = place,
    });
  }
  return b::NamedReference{{}, ChannelTypeInfo::name, key};
}

std::vector<CommandDescription> collect_command_types(b::TypeMap& map, std::span<const CommandEntry> table) {
  std::vector<CommandDescription> out;
  out.reserve(table.size());
  // Taken by reference because a description keeps views of the entry's own parameter strings,
  // which would dangle if the loop worked on a copy.
  for (const auto& entry : table) out.push_back(entry.describe(entry, map));
  return out;
}

CommandMetadata collect_command_metadata(std::span<const CommandEntry> table) {
  CommandMetadata metadata;
  metadata.commands = collect_command_types(metadata.types, table);
  return metadata;
}

}  // namespace orv::app
