#pragma once
// The table of the 57 commands the front-end calls, each with its argument keys in
// reading order. Declared once; the dispatcher and the command metadata read it.

#include "app/command.hpp"

#include <span>
#include <string_view>

namespace orv::app {

std::span<const CommandEntry> command_table();

// The row of `name` (exact, case-sensitive), or nullptr.
const CommandEntry* find_command(std::span<const CommandEntry> table, std::string_view name);

}  // namespace orv::app
