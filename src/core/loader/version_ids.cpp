/*
 * Joins a loader's name, its version and the game version into the id of an installed version,
 * from text alone and without looking at the disk. instance_version_id first settles the plain
 * game and then relies on loader_version_id for the four loaders.
 */
#include "core/loader/version_ids.hpp"

#include "base/error.hpp"

namespace orv::core::loader {

// Only the first dash is replaced: "1.7.10-10.13.4.1614-1.7.10" gives
// "1.7.10-forge-10.13.4.1614-1.7.10".
std::string forge_version_id(std::string_view v) {
  auto dash = v.find('-');
  if (dash == std::string_view::npos) return "forge-" + std::string(v);
  return std::string(v.substr(0, dash)) + "-forge-" + std::string(v.substr(dash + 1));
}

std::string neoforge_version_id(std::string_view v) { return "neoforge-" + std::string(v); }

// The game version is the first argument but the last part of the id; swapped arguments would
// still compile.
std::string fabric_version_id(std::string_view game, std::string_view loader) {
  return "fabric-loader-" + std::string(loader) + "-" + std::string(game);
}

std::string quilt_version_id(std::string_view game, std::string_view loader) {
  return "quilt-loader-" + std::string(loader) + "-" + std::string(game);
}

bool is_mod_loader(std::string_view loader) {
  return loader == "fabric" || loader == "quilt" || loader == "forge" || loader == "neoforge";
}

std::optional<std::string> loader_version_id(std::string_view loader, const std::optional<std::string>& loader_version,
                                             std::string_view game_version) {
  if (!loader_version || loader_version->empty()) return std::nullopt;
  const std::string& v = *loader_version;
  if (loader == "fabric") return fabric_version_id(game_version, v);
  if (loader == "quilt") return quilt_version_id(game_version, v);
  if (loader == "forge") return forge_version_id(v);
  if (loader == "neoforge") return neoforge_version_id(v);
  return std::nullopt;
}

std::string instance_version_id(std::string_view loader, const std::optional<std::string>& loader_version,
                                std::string_view game_version) {
  if (!is_mod_loader(loader)) return std::string(game_version);
  auto id = loader_version_id(loader, loader_version, game_version);
  // The loader is one of the four here, so a missing id can only mean an absent or empty version.
  // That holds as long as is_mod_loader and loader_version_id know the same names.
  if (!id) throw Error(std::string(loader) + " instance has no loader_version set");
  return *id;
}

}  // namespace orv::core::loader
