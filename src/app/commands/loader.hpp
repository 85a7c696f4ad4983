#pragma once
// Commands of mod loaders.

#include "app/commands/common.hpp"

namespace orv::app::commands {

Task<void> get_fabric_loaders(const AppState& state, std::string game_version);
Task<void> get_quilt_loaders(const AppState& state, std::string game_version);
Task<void> get_neoforge_loaders(const AppState& state, std::string game_version);
Task<void> get_forge_loaders(const AppState& state, std::string game_version);

}  // namespace orv::app::commands
