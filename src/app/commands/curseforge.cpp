#include "app/commands/curseforge.hpp"

#include "core/curseforge/classes.hpp"
#include "core/http/endpoints.hpp"

namespace orv::app::commands {

Task<records::CurseForgeSearchResponse> search_curseforge(const AppState&, records::CurseForgeSearchParams) {
  not_available("search_curseforge");
}
Task<records::CurseForgeMod> get_curseforge_mod(const AppState&, std::uint64_t) { not_available("get_curseforge_mod"); }
Task<std::vector<records::CurseForgeFile>> get_curseforge_files(const AppState&, std::uint64_t, std::string, std::string) {
  not_available("get_curseforge_files");
}
Task<records::InstalledMod> install_curseforge_file(const AppState&, std::string, std::uint64_t, std::uint64_t, std::string,
                                   std::string, std::optional<std::string>,
                                   Channel<records::DownloadProgress>) {
  not_available("install_curseforge_file");
}
Task<bool> import_curseforge_download(const AppState&, std::string, std::uint64_t, std::uint64_t,
                                      std::string) {
  not_available("import_curseforge_download");
}
Task<records::Instance> install_curseforge_modpack(const AppState&, std::string, std::string, std::optional<std::string>,
                                      std::optional<std::uint64_t>, std::optional<std::uint64_t>,
                                      Channel<records::DownloadProgress>) {
  not_available("install_curseforge_modpack");
}
Task<records::CurseForgeFile> get_curseforge_file(const AppState&, std::uint64_t, std::uint64_t) {
  not_available("get_curseforge_file");
}

std::string curseforge_download_url(const core::http::Endpoints& endpoints, std::string slug, std::uint32_t class_id,
                                    std::uint64_t file_id) {
  return core::curseforge::download_page_url(endpoints.curseforge_site, slug, class_id, file_id);
}

}  // namespace orv::app::commands
