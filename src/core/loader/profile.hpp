#pragma once
// Installing a Fabric or Quilt loader from its meta service's launch profile: the game
// version's own version file with the loader's main class and libraries put in, written
// as versions/<profile id>/<profile id>.json. Nothing stays in memory between calls; a
// second install fetches the profile again and skips library files already whole.

#include "core/download/progress.hpp"
#include "core/runtime/task.hpp"
#include "core/version/install.hpp"
#include "core/version/version_json.hpp"
#include "records/download.hpp"
#include "records/loader.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core::loader {

// <meta_base>/versions/loader/<game>/<loader>/profile/json, each version one encoded segment.
std::string loader_profile_url(std::string_view meta_base, std::string_view game_version,
                               std::string_view loader_version);

// The library's file below the libraries folder: the Maven path of its coordinate, or
// none for a coordinate of fewer than three parts or one that could leave the folder (a
// part, or a "."-piece of the group, that is empty, "." or "..", or holds "/" or "\").
std::optional<std::string> checked_maven_path(std::string_view coordinate);

// <url><path> into <libraries_dir>/<path>, with the SHA-1 and size when the profile gives
// them; none when checked_maven_path refuses the coordinate.
std::optional<records::DownloadTask> profile_lib_to_download_task(const std::filesystem::path& libraries_dir,
                                                                  const records::ProfileLib& lib);

// The version file's entry for the library: its name and an artifact {path, <url><path>,
// sha1 as given, size}; none when checked_maven_path refuses the coordinate.
std::optional<version::Library> profile_lib_to_library(const records::ProfileLib& lib);

// The loader's libraries first, then the base libraries whose group:artifact none of the
// loader's has (a base name without ":" keys as "<name>:"), each in its own order.
std::vector<version::Library> merge_loader_libraries(std::vector<version::Library> loader,
                                                     std::vector<version::Library> base);

// Installs the game version (install_version, its errors unchanged), fetches the profile,
// downloads its libraries and writes the merged version file as the last step, so a
// failed install leaves none behind. Progress of every file goes to `progress`.
// Errors besides install_version's: those of the lists (lists.hpp) with the prefix
// "loader profile: "; "Download failed: loader profile id is not a plain name: <id>"
// before anything is fetched for it; "Download failed: <n> loader lib(s) failed to
// download"; "JSON error: .." and "IO error: .." for the version file.
runtime::Task<version::VersionJson> install_loader_profile(std::filesystem::path data_dir,
                                                           std::filesystem::path instance_dir,
                                                           std::string game_version, std::string profile_url,
                                                           version::InstallServices services,
                                                           download::ProgressSender progress);

}  // namespace orv::core::loader
