#include "app/commands/modpack.hpp"

namespace orv::app::commands {

Task<records::Instance> install_modpack(const AppState&, std::string, std::string, std::optional<std::string>,
                           std::optional<std::string>, std::optional<std::string>,
                           Channel<records::DownloadProgress>) {
  not_available("install_modpack");
}
Task<std::optional<records::ModpackUpdateInfo>> check_modpack_update(const AppState&, std::string) { not_available("check_modpack_update"); }
Task<records::Instance> apply_modpack_update(const AppState&, std::string, records::ModpackUpdateInfo,
                                Channel<records::DownloadProgress>) {
  not_available("apply_modpack_update");
}

}  // namespace orv::app::commands
