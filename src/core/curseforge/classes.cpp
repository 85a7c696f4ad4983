/*
 * Builds the address of the web page where a player downloads a file by hand, turning the numeric
 * class id into the site's section word.
 */
#include "core/curseforge/classes.hpp"

#include "core/http/request.hpp"

namespace orv::core::curseforge {

std::string_view site_section(std::uint32_t class_id) {
  switch (class_id) {
    case class_modpacks:
      return "modpacks";
    case class_shaders:
      return "shaders";
    case class_resource_packs:
      return "texture-packs";
    default:
      return "mc-mods";
  }
}

std::string download_page_url(std::string_view site, std::string_view slug, std::uint32_t class_id,
                              std::uint64_t file_id) {
  std::string url(site);
  url.append("/minecraft/").append(site_section(class_id)).append("/");
  // Only the slug is encoded; the section is a fixed word and the file id is digits.
  url.append(http::path_segment(slug)).append("/download/").append(std::to_string(file_id));
  return url;
}

}  // namespace orv::core::curseforge
