#pragma once
// Commands of mod loaders: the versions the loader-version pickers offer for a game
// version, asked of each loader's service anew on every call.

#include "app/commands/common.hpp"
#include "records/loader.hpp"

namespace orv::app::commands {

using LoaderVersions = std::vector<records::LoaderVersion>;

Task<LoaderVersions> get_fabric_loaders(const AppState& state, std::string game_version);
Task<LoaderVersions> get_quilt_loaders(const AppState& state, std::string game_version);
Task<LoaderVersions> get_neoforge_loaders(const AppState& state, std::string game_version);
Task<LoaderVersions> get_forge_loaders(const AppState& state, std::string game_version);

}  // namespace orv::app::commands
