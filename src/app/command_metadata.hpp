#pragma once
// The command metadata for the front-end's typed bindings: one description per row of the
// command table, in the table's order, built once at start-up. Describing the commands
// enters every record and enumeration they reach into the binding type map, and the shell's
// channel type beside them; the program then holds both, unchanged, and writes neither out
// (the bindings generator, src/tools, writes the front-end's bindings from the same calls).

#include "app/command_description.hpp"
#include "app/command_table.hpp"
#include "records/binding/type_map.hpp"

#include <span>
#include <vector>

namespace orv::app {

// Descriptions refer to the texts of `table`, which must outlive them.
std::vector<CommandDescription> collect_command_types(records::binding::TypeMap& map,
                                                      std::span<const CommandEntry> table = command_table());

// The map and the descriptions, as start-up holds them.
struct CommandMetadata {
  records::binding::TypeMap types;
  std::vector<CommandDescription> commands;
};

CommandMetadata collect_command_metadata(std::span<const CommandEntry> table = command_table());

}  // namespace orv::app
