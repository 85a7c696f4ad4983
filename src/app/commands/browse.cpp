#include "app/commands/browse.hpp"

namespace orv::app::commands {

Task<records::SearchResponse> search_modrinth(const AppState&, records::SearchParams) { not_available("search_modrinth"); }
Task<records::ModrinthProject> get_modrinth_project(const AppState&, std::string) { not_available("get_modrinth_project"); }
Task<std::vector<records::ModrinthVersion>> get_modrinth_versions(const AppState&, std::string, std::vector<std::string>,
                                 std::vector<std::string>) {
  not_available("get_modrinth_versions");
}
Task<records::InstalledMod> install_mod(const AppState&, std::string, std::string, std::string, std::string, std::string,
                       std::string, std::string, Channel<records::DownloadProgress>) {
  not_available("install_mod");
}
Task<std::vector<records::InstalledMod>> get_installed_mods(const AppState&, std::string) { not_available("get_installed_mods"); }
Task<void> uninstall_mod(const AppState&, std::string) { not_available("uninstall_mod"); }
Task<std::vector<records::ModUpdateInfo>> check_mod_updates(const AppState&, std::string) { not_available("check_mod_updates"); }
Task<records::InstalledMod> update_mod(const AppState&, std::string, records::ModUpdateInfo) { not_available("update_mod"); }

}  // namespace orv::app::commands
