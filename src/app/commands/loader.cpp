#include "app/commands/loader.hpp"

#include "core/loader/lists.hpp"

namespace orv::app::commands {

namespace loader = core::loader;

Task<LoaderVersions> get_fabric_loaders(const AppState& state, std::string game_version) {
  co_return co_await loader::fetch_loader_versions(state.http, state.endpoints.fabric_meta, std::move(game_version));
}

Task<LoaderVersions> get_quilt_loaders(const AppState& state, std::string game_version) {
  co_return co_await loader::fetch_loader_versions(state.http, state.endpoints.quilt_meta, std::move(game_version));
}

Task<LoaderVersions> get_neoforge_loaders(const AppState& state, std::string game_version) {
  co_return co_await loader::fetch_neoforge_versions(state.http, state.endpoints.neoforge_maven,
                                                     std::move(game_version));
}

Task<LoaderVersions> get_forge_loaders(const AppState& state, std::string game_version) {
  co_return co_await loader::fetch_forge_versions(state.http, state.endpoints.forge_maven, std::move(game_version));
}

}  // namespace orv::app::commands
