#pragma once
// Commands of game versions.

#include "app/commands/common.hpp"
#include "records/download.hpp"

namespace orv::app::commands {

Task<void> get_version_manifest(const AppState& state);
Task<void> install_minecraft_version(const AppState& state, std::string version_id, std::string instance_dir,
                                     Channel<records::DownloadProgress> channel);

}  // namespace orv::app::commands
