#pragma once
// The catalogue's class ids (what kind of project a CurseForge project is) and the web
// site's pages for them.

#include <cstdint>
#include <string>
#include <string_view>

namespace orv::core::curseforge {

inline constexpr std::uint32_t class_mods = 6;
inline constexpr std::uint32_t class_resource_packs = 12;
inline constexpr std::uint32_t class_modpacks = 4471;
inline constexpr std::uint32_t class_shaders = 6552;

// The site's section for a class: "modpacks", "shaders", "texture-packs", and "mc-mods"
// for any other class.
std::string_view site_section(std::uint32_t class_id);

// The page where the player downloads a file by hand:
// <site>/minecraft/<section>/<slug>/download/<file id>. The slug stays one path segment
// (http::path_segment), so it cannot lead elsewhere on the site.
std::string download_page_url(std::string_view site, std::string_view slug, std::uint32_t class_id,
                              std::uint64_t file_id);

}  // namespace orv::core::curseforge
