#pragma once
// Commands of CurseForge server packs.

#include "app/commands/common.hpp"
#include "records/download.hpp"
#include "records/results.hpp"

namespace orv::app::commands {

Task<void> download_curseforge_server_pack(const AppState& state, std::uint64_t mod_id,
                                           std::uint64_t server_pack_file_id, std::string dest_path,
                                           Channel<records::DownloadProgress> channel);
Task<std::vector<std::string>> strip_client_mods_from_server_pack(std::string zip_path, Channel<records::StripProgress> channel);

}  // namespace orv::app::commands
