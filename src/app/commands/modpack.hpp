#pragma once
// Commands of modpacks.

#include "app/commands/common.hpp"
#include "records/catalogue.hpp"
#include "records/download.hpp"
#include "records/instance_args.hpp"

namespace orv::app::commands {

Task<records::Instance> install_modpack(const AppState& state, std::string name, std::string download_url,
                           std::optional<std::string> icon_url, std::optional<std::string> project_id,
                           std::optional<std::string> version_id, Channel<records::DownloadProgress> channel);
Task<std::optional<records::ModpackUpdateInfo>> check_modpack_update(const AppState& state, std::string instance_id);
Task<records::Instance> apply_modpack_update(const AppState& state, std::string instance_id,
                                records::ModpackUpdateInfo update,
                                Channel<records::DownloadProgress> channel);

}  // namespace orv::app::commands
