/*
 * Holds the structs for a project, its files and a search page, then a RecordInfo table for each
 * that binds the camelCase keys to the members. One table serves both directions, so a key changed
 * here changes both what is read and what the front-end gets. The order is bottom-up: a part such
 * as CurseForgeLogo is defined, and its specialisation declared, before the record that holds it.
 * That gives std::optional a complete type and keeps a RecordInfo from being used before its
 * specialisation is seen.
 */
#pragma once
// CurseForge catalogue records: projects (mods, modpacks, resource packs, shaders) and their
// files, read from the CurseForge API's answers and written to the front-end under the
// API's own keys; and the search result the front-end receives. Unlisted keys are dropped.

#include "records/json/record.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::records {

struct CurseForgeLogo {
  std::string url;
  std::string thumbnail_url;
  bool operator==(const CurseForgeLogo&) const = default;
};

struct CurseForgeAuthor {
  std::string name;
  bool operator==(const CurseForgeAuthor&) const = default;
};

// The newest file of a project for one game version and loader.
struct CurseForgeLatestFileIndex {
  std::string game_version;
  std::uint64_t file_id = 0;
  std::string filename;
  std::uint32_t release_type = 0;
  std::optional<std::uint64_t> game_version_type_id;
  // A direct comparison is enough, since an empty optional equals none of the codes: mod_loader ==
  // 4u is false for nullopt.
  std::optional<std::uint32_t> mod_loader;  // 1 Forge, 4 Fabric, 5 Quilt, 6 NeoForge
  bool operator==(const CurseForgeLatestFileIndex&) const = default;
};

struct CurseForgeMod {
  std::uint64_t id = 0;
  std::string name;
  std::string slug;
  std::string summary;
  std::uint64_t download_count = 0;
  std::optional<CurseForgeLogo> logo;
  std::vector<CurseForgeAuthor> authors;
  // Three states: unset, false and true. A plain if tests only whether a value is present and so
  // accepts a stored false; value_or(false) turns both unset and false into blocked.
  std::optional<bool> allow_mod_distribution;
  std::optional<std::uint32_t> class_id;  // 6 mod, 12 resource pack, 4471 modpack, 6552 shader
  std::string date_modified;
  std::vector<CurseForgeLatestFileIndex> latest_files_indexes;
  bool operator==(const CurseForgeMod&) const = default;
};

struct CurseForgeHash {
  std::string value;
  // A file can carry several hashes, so pick one by this code and not by its position; the initial
  // 0 matches neither code.
  std::uint32_t algo = 0;  // 1 SHA-1, 2 MD5
  bool operator==(const CurseForgeHash&) const = default;
};

struct CurseForgeFile {
  std::uint64_t id = 0;
  // The id of the project the file belongs to, as in CurseForgeMod::id. The modId of ModUpdateInfo
  // is something else, the id of a local row.
  std::uint64_t mod_id = 0;
  std::string display_name;
  std::string file_name;
  std::string file_date;
  std::uint64_t download_count = 0;
  std::optional<std::string> download_url;  // none: the author allows no third-party downloads
  std::vector<std::string> game_versions;
  // Starts at 0, which is none of the listed codes, so a blank record does not pass for a release.
  std::uint32_t release_type = 0;  // 1 release, 2 beta, 3 alpha
  bool is_available = false;
  std::vector<CurseForgeHash> hashes;
  // Only the id of another file; that file's name, hashes and URL are not in this record.
  std::optional<std::uint64_t> server_pack_file_id;
  bool operator==(const CurseForgeFile&) const = default;
};

// One page of a search: the projects and the number of matches of the whole search.
struct CurseForgeSearchResponse {
  std::vector<CurseForgeMod> data;
  // Not the same as data.size(): a page of 20 from a search with 137 matches has data.size() 20
  // and total_count 137, which makes 7 pages.
  std::uint64_t total_count = 0;
  bool operator==(const CurseForgeSearchResponse&) const = default;
};

}  // namespace orv::records

namespace orv::records::json {

template <>
struct RecordInfo<CurseForgeLogo> {
  using R = CurseForgeLogo;
  static constexpr std::string_view name = "CurseForgeLogo";
  static constexpr auto place = here();
  static constexpr auto fields =
      std::make_tuple(required("url", &R::url), required("thumbnailUrl", &R::thumbnail_url));
};

template <>
struct RecordInfo<CurseForgeAuthor> {
  using R = CurseForgeAuthor;
  static constexpr std::string_view name = "CurseForgeAuthor";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(required("name", &R::name));
};

template <>
struct RecordInfo<CurseForgeLatestFileIndex> {
  using R = CurseForgeLatestFileIndex;
  static constexpr std::string_view name = "CurseForgeLatestFileIndex";
  static constexpr auto place = here();
  // The key here is "filename", all lower case, while CurseForgeFile uses "fileName". JSON keys
  // are case-sensitive, so the two spellings cannot be unified.
  static constexpr auto fields = std::make_tuple(
      required("gameVersion", &R::game_version),
      required("fileId", &R::file_id),
      required("filename", &R::filename),
      required("releaseType", &R::release_type),
      optional("gameVersionTypeId", &R::game_version_type_id),
      optional("modLoader", &R::mod_loader));
};

template <>
struct RecordInfo<CurseForgeMod> {
  using R = CurseForgeMod;
  static constexpr std::string_view name = "CurseForgeMod";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(
      required("id", &R::id),
      required("name", &R::name),
      required("slug", &R::slug),
      required("summary", &R::summary),
      required("downloadCount", &R::download_count),
      optional("logo", &R::logo),
      required("authors", &R::authors),
      optional("allowModDistribution", &R::allow_mod_distribution,
               " `None` means the author hasn't set a preference \u2014 treat as blocked to be safe."),
      optional("classId", &R::class_id),
      required("dateModified", &R::date_modified),
      defaulted("latestFilesIndexes", &R::latest_files_indexes));
};

template <>
struct RecordInfo<CurseForgeHash> {
  using R = CurseForgeHash;
  static constexpr std::string_view name = "CurseForgeHash";
  static constexpr auto place = here();
  static constexpr auto fields =
      std::make_tuple(required("value", &R::value), required("algo", &R::algo, " 1 = sha1, 2 = md5"));
};

template <>
struct RecordInfo<CurseForgeFile> {
  using R = CurseForgeFile;
  static constexpr std::string_view name = "CurseForgeFile";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(
      required("id", &R::id),
      required("modId", &R::mod_id),
      required("displayName", &R::display_name),
      required("fileName", &R::file_name),
      required("fileDate", &R::file_date),
      required("downloadCount", &R::download_count),
      optional("downloadUrl", &R::download_url,
               " `None` when the mod author has opted out of third-party distribution."),
      defaulted("gameVersions", &R::game_versions),
      required("releaseType", &R::release_type, " 1 = release, 2 = beta, 3 = alpha"),
      required("isAvailable", &R::is_available),
      defaulted("hashes", &R::hashes),
      optional("serverPackFileId", &R::server_pack_file_id,
               " File ID of the corresponding server pack, if one exists."));
};

template <>
struct RecordInfo<CurseForgeSearchResponse> {
  using R = CurseForgeSearchResponse;
  static constexpr std::string_view name = "CurseForgeSearchResponse";
  static constexpr auto place = here();
  // Each project in data brings its logo, authors and file indexes along, so the specialisations
  // for all of those have to come before this one is used.
  static constexpr auto fields = std::make_tuple(required("data", &R::data), required("totalCount", &R::total_count));
};

}  // namespace orv::records::json
