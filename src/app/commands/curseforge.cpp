#include "app/commands/curseforge.hpp"

#include "core/http/endpoints.hpp"
#include "core/http/request.hpp"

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

}  // namespace orv::app::commands
namespace orv::app::commands {

namespace {

std::string_view section_of(std::uint32_t class_id) {
  switch (class_id) {
    case 4471:
      return "modpacks";
    case 6552:
      return "shaders";
    case 12:
      return "texture-packs";
    default:
      return "mc-mods";
  }
}

}  // namespace

std::string curseforge_download_url(std::string slug, std::uint32_t class_id, std::uint64_t file_id) {
  return core::http::Endpoints{}.curseforge_site + "/minecraft/" + std::string(section_of(class_id)) + "/" +
         core::http::path_segment(slug) + "/download/" + std::to_string(file_id);
}

}  // namespace orv::app::commands
