#pragma once
// The id under which an installed loader lives in the shared `versions` folder, beside
// the plain game versions: its folder `versions/<id>/` and its file `<id>.json`.

#include <optional>
#include <string>
#include <string_view>

namespace orv::core::loader {

// "1.20.1-47.2.0" -> "1.20.1-forge-47.2.0"; a version without "-" -> "forge-<v>".
std::string forge_version_id(std::string_view forge_version);
// "neoforge-<v>".
std::string neoforge_version_id(std::string_view neoforge_version);
// "fabric-loader-<loader>-<game>".
std::string fabric_version_id(std::string_view game_version, std::string_view loader_version);
// "quilt-loader-<loader>-<game>".
std::string quilt_version_id(std::string_view game_version, std::string_view loader_version);

// The id of an instance's loader version: "fabric", "quilt", "forge" and "neoforge"
// (exactly, case included) by the rules above; nothing for any other loader (the plain
// game) or when no loader version is set (an empty one counts as none).
std::optional<std::string> loader_version_id(std::string_view loader, const std::optional<std::string>& loader_version,
                                             std::string_view game_version);

// The version an instance launches: its loader's version id, or the game version itself
// for any other loader. Throws "<loader> instance has no loader_version set" for one of
// the four loaders without a loader version.
std::string instance_version_id(std::string_view loader, const std::optional<std::string>& loader_version,
                                std::string_view game_version);

// True for the four loaders that install a version of their own.
bool is_mod_loader(std::string_view loader);

}  // namespace orv::core::loader
