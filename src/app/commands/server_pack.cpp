#include "app/commands/server_pack.hpp"

namespace orv::app::commands {

Task<void> download_curseforge_server_pack(const AppState&, std::uint64_t, std::uint64_t, std::string,
                                           Channel<records::DownloadProgress>) {
  not_available("download_curseforge_server_pack");
}
Task<std::vector<std::string>> strip_client_mods_from_server_pack(std::string, Channel<records::StripProgress>) {
  not_available("strip_client_mods_from_server_pack");
}

}  // namespace orv::app::commands
