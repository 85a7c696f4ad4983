#pragma once
// Commands of game versions.

#include "app/command.hpp"
#include "app/commands/common.hpp"
#include "core/version/json/codecs.hpp"
#include "records/download.hpp"

namespace orv::app::commands {

// The version list, fetched anew.
Task<core::version::VersionManifest> get_version_manifest(const AppState& state);
// Installs a version into the data directory and unpacks its natives into
// <instanceDir>/natives (which must lie inside the data directory); answers with the
// version file's compact JSON.
Task<JsonOf<core::version::VersionJson>> install_minecraft_version(const AppState& state, std::string version_id, std::string instance_dir,
                                         Channel<records::DownloadProgress> channel);

}  // namespace orv::app::commands
