#include "app/commands/curseforge.hpp"

#include "core/http/endpoints.hpp"

#include <cctype>

namespace orv::app::commands {

Task<void> search_curseforge(const AppState&, records::CurseForgeSearchParams) {
  not_available("search_curseforge");
}
Task<void> get_curseforge_mod(const AppState&, std::uint64_t) { not_available("get_curseforge_mod"); }
Task<void> get_curseforge_files(const AppState&, std::uint64_t, std::string, std::string) {
  not_available("get_curseforge_files");
}
Task<void> install_curseforge_file(const AppState&, std::string, std::uint64_t, std::uint64_t, std::string,
                                   std::string, std::optional<std::string>,
                                   Channel<records::DownloadProgress>) {
  not_available("install_curseforge_file");
}
Task<void> import_curseforge_download(const AppState&, std::string, std::uint64_t, std::uint64_t,
                                      std::string) {
  not_available("import_curseforge_download");
}
Task<void> install_curseforge_modpack(const AppState&, std::string, std::string, std::optional<std::string>,
                                      std::optional<std::uint64_t>, std::optional<std::uint64_t>,
                                      Channel<records::DownloadProgress>) {
  not_available("install_curseforge_modpack");
}
Task<void> get_curseforge_file(const AppState&, std::uint64_t, std::uint64_t) {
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

// The slug goes into the page's path as one segment: anything but the unreserved
// characters is percent-encoded, so a slug cannot point elsewhere on the site.
std::string path_segment(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string curseforge_download_url(std::string slug, std::uint32_t class_id, std::uint64_t file_id) {
  return core::http::Endpoints{}.curseforge_site + "/minecraft/" + std::string(section_of(class_id)) + "/" +
         path_segment(slug) + "/download/" + std::to_string(file_id);
}

}  // namespace orv::app::commands
