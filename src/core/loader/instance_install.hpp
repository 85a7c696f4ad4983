#pragma once
// The loader step of every launch: the instance's game version and mod loader made
// present in the data directory, whatever is missing installed, and the version file to
// start answered.
//
//   Fabric, Quilt   the meta service's launch profile (profile.hpp), on every launch
//   NeoForge        the installer run (installer.hpp) once: skipped, installer and Java
//                   search included, when versions/<id>/<id>.json exists
//   Forge           the installer fetched (or confirmed by its digest) on every launch;
//                   an old one installed by the launcher itself (legacy_forge.hpp) on
//                   every launch, a modern one run once as for NeoForge
//   anything else   the plain game version ("Fabric" with a capital F too)
//
// Installers are downloaded into <data dir>/tmp with the SHA-1 their Maven publishes
// beside them (<jar>.sha1) as the expected digest, so a stale or damaged copy is fetched
// again, and are run only once they open as zip archives. They run on the newest Java
// runtime of the java folder; the instance's own Java choice plays no part. Installs of
// one loader version take turns (`locks`, one per version id), so a second launch that
// needs it waits and then finds it in place.

#include "core/download/progress.hpp"
#include "core/runtime/keyed_locks.hpp"
#include "core/runtime/task.hpp"
#include "core/version/install.hpp"
#include "core/version/version_json.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::core::loader {

// One install per loader version id at a time, across the process.
using LoaderInstallLocks = runtime::KeyedLocks<std::string>;

// What an instance says about its game.
struct InstanceLoader {
  std::string game_version;
  std::string loader;  // "fabric", "quilt", "forge", "neoforge" (exactly); else the plain game
  std::optional<std::string> loader_version;
};

// The installer's name in tmp ("forge-<v>-installer.jar", "neoforge-<v>-installer.jar")
// and its address on the loader's Maven (the endpoints' forge_maven or neoforge_maven).
std::string forge_installer_name(std::string_view loader, std::string_view loader_version);
std::string forge_installer_url(const http::Endpoints& endpoints, std::string_view loader,
                                std::string_view loader_version);

// Installs what the instance needs and answers the version to launch. Progress of every
// download goes to `progress`, which is let go at the end.
// Errors, as the player reads them:
//   "<loader> instance has no loader_version set"   before anything else
//   "Failed to install Fabric: <cause>" (Quilt, Forge, NeoForge), with the causes
//     "Download failed: game version is not a plain name: <g>" (or "loader version"),
//     checked before anything is fetched; install_version's;
//     "Download failed: Failed to download NeoForge installer" (or Forge: the installer
//     or its published SHA-1 could not be fetched, or its digest does not match);
//     "Download failed: NeoForge installer is not a zip archive: <archive text>";
//     "Java not found: No Java found for NeoForge installer" (or Forge);
//     "IO error: .." and the installer run's texts (installer.hpp);
//     legacy_forge.hpp's; load_version_json's for the version the installer left
//   "Failed to install <game version>: <cause>" for the plain game
runtime::Task<version::VersionJson> install_loader_for_instance(std::filesystem::path data_dir,
                                                                std::filesystem::path instance_dir,
                                                                InstanceLoader instance,
                                                                version::InstallServices services,
                                                                LoaderInstallLocks& locks,
                                                                download::ProgressSender progress);

}  // namespace orv::core::loader
