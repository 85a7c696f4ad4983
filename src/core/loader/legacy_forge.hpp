#pragma once
// Old Forge releases, whose installer's install_profile.json still carries the whole
// version description ("versionInfo"), are installed without running the installer: the
// Forge library is taken out of the archive, the version file is written from the
// description completed from the game version's own file, and the libraries it lists
// are downloaded, with a second try on the Forge Maven for those that failed elsewhere.

#include "core/download/progress.hpp"
#include "core/runtime/task.hpp"
#include "core/version/install.hpp"
#include "core/version/version_json.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace orv::core::loader {

// True when the archive opens, has the entry "install_profile.json", that entry is UTF-8
// text and the text holds "versionInfo" in double quotes. Any failure gives false.
// Blocking.
bool is_legacy_forge_installer(const std::filesystem::path& installer);

struct InstallProfile {
  std::string path;       // install.path: the Forge library's Maven coordinate
  std::string file_path;  // install.filePath: the entry of the archive that holds it
  nlohmann::json version_info;
};

// Reads install_profile.json of the installer. Blocking. Errors, in the order looked at:
// "Download failed: open installer: <system text>", "Download failed: read installer
// zip: <archive text>", "Download failed: install_profile.json: <archive text>",
// "Download failed: read install_profile.json: <text>", "JSON error: <reader text>",
// then "Download failed: " with "install_profile.json missing 'install' object",
// "missing install.path", "missing install.filePath" and "install_profile.json missing
// 'versionInfo'".
InstallProfile read_install_profile(const std::filesystem::path& installer);

// Writes the entry `file_path` of the installer to <libraries_dir>/<relative_path>
// (a temporary file renamed into place; links on the way are not followed). Blocking.
// Errors: "Download failed: " with "open installer: ", "zip: ", "bundled JAR '<entry>'
// not in installer: ", "read bundled JAR: " or "write bundled JAR: " and the cause.
void extract_forge_library(const std::filesystem::path& installer, std::string_view file_path,
                           const std::filesystem::path& libraries_dir, std::string_view relative_path);

// The text a failed download's address must hold to be on the Forge Maven already: the
// base's host without its first label ("maven.minecraftforge.net" gives
// "minecraftforge.net"); a host of one or two labels, or an IP address, stays whole.
std::string forge_maven_domain(std::string_view forge_maven_base);

// Installs the Forge version `forge_id` from its installer for `game_version`, which
// must be installed: the Forge library into libraries/ (once; an existing file is
// kept), versions/<forge_id>/<forge_id>.json (rewritten on every call, keys sorted), and
// the listed libraries (launchwrapper 1.9 becomes 1.12 from services.endpoints
// .minecraft_libraries; a library file already present is fetched only when its SHA-1
// is known and does not match). Library downloads that fail even on the Forge Maven are
// counted in one warning, not failed. Answers the version as load_version_json reads it.
// Errors: read_install_profile's, "Download failed: invalid maven coordinate: <path>",
// extract_forge_library's, "Version not found: <game>", "JSON error: ..", "IO error: ..",
// and load_version_json's.
runtime::Task<version::VersionJson> install_legacy_forge(std::filesystem::path installer,
                                                         std::filesystem::path data_dir, std::string game_version,
                                                         std::string forge_id, version::InstallServices services,
                                                         download::ProgressSender progress);

}  // namespace orv::core::loader
