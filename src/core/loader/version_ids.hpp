#pragma once
// The id under which an installed loader lives in the shared `versions` folder, beside
// the plain game versions: its folder `versions/<id>/` and its file `<id>.json`.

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

}  // namespace orv::core::loader
