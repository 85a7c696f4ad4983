#pragma once
// Commands of game versions.

#include "app/command.hpp"
#include "app/commands/common.hpp"
#include "records/download.hpp"

namespace orv::app::commands {

// The version list, fetched anew, in its compact JSON form.
Task<JsonText> get_version_manifest(const AppState& state);
// Installs a version into the data directory and unpacks its natives into
// <instanceDir>/natives (which must lie inside the data directory); answers with the
// version file's compact JSON.
Task<JsonText> install_minecraft_version(const AppState& state, std::string version_id, std::string instance_dir,
                                         Channel<records::DownloadProgress> channel);

}  // namespace orv::app::commands
