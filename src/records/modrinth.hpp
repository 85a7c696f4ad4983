/*
 * Pairs plain value structs with compile-time tables that tell the JSON layer how to read and
 * write them. The structs hold data only; the RecordInfo specialisations in the lower half link
 * keys to members through member pointers. Nested records, such as the files of a version, go
 * through their own tables. A field therefore lives in two places, and adding or renaming one
 * means changing the struct and its tuple together. The kind of entry settles what a missing key
 * does: required fails, defaulted keeps the member's initial value, optional leaves the member
 * empty.
 */
#pragma once
// Modrinth catalogue records: search pages, projects and versions. Read from the Modrinth
// API, which spells compound keys in snake_case (the camelCase form is read too, and a field
// given under both fails "duplicate field"), and written to the front-end in camelCase.
// Every text is passed on as the service sent it.

#include "records/json/record.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::records {

// One project on a page of search results.
struct SearchHit {
  // Named project_id here, while ModrinthProject calls the same value id, so code that handles
  // both records can't share the member name.
  std::string project_id;
  std::string slug;
  std::string project_type;
  std::string author;
  std::string title;
  std::string description;
  // This list and the other defaulted ones are empty when the key is missing, so an empty list
  // doesn't tell whether the service sent one.
  std::vector<std::string> categories;
  std::vector<std::string> display_categories;
  // Modrinth lists Minecraft versions here, whereas ModrinthProject::versions holds ids of the
  // project's own versions.
  std::vector<std::string> versions;
  std::uint64_t downloads = 0;
  std::uint64_t follows = 0;
  std::optional<std::string> icon_url;
  std::string date_created;
  std::string date_modified;
  std::optional<std::string> latest_version;
  // Plain image addresses, unlike the gallery of ModrinthProject, whose elements are
  // ModrinthGalleryImage records.
  std::vector<std::string> gallery;
  std::optional<std::string> featured_gallery;
  // A packed RGB number: white, 0xffffff, is 16777215 and fits the signed type. Black is 0, so a
  // missing colour needs the empty optional and can't be told by a zero.
  std::optional<std::int32_t> color;
  // Compares member by member and lists in order, so the same categories in another order make two
  // hits unequal.
  bool operator==(const SearchHit&) const = default;
};

// One page of a search. With offset 40, limit 20 and total_hits 57, the page holds 17 hits and is
// the last one; total_hits counts the matches over all pages, not the size of hits.
struct SearchResponse {
  std::vector<SearchHit> hits;
  std::uint32_t offset = 0;
  std::uint32_t limit = 0;
  std::uint32_t total_hits = 0;
  bool operator==(const SearchResponse&) const = default;
};

// Must stay above ModrinthProject, which holds one by value and so needs the complete type.
struct ModrinthLicense {
  std::string id;
  std::string name;
  std::optional<std::string> url;
  bool operator==(const ModrinthLicense&) const = default;
};

struct ModrinthGalleryImage {
  std::string url;
  bool featured = false;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::string created;
  // Signed, so an image with a negative number comes before one with 0.
  std::int64_t ordering = 0;  // the front-end sorts by it
  bool operator==(const ModrinthGalleryImage&) const = default;
};

// The full record of one project. It overlaps with SearchHit but is not a superset: the follower
// count is followers here and follows there, and author and display_categories have no
// counterpart, while team and additional_categories exist only here.
struct ModrinthProject {
  std::string id;
  std::string slug;
  std::string project_type;
  std::string team;
  std::string title;
  std::string description;
  std::string body;
  // Times stay text in these records, not Timestamp values, so comparing them as times needs a
  // parse first.
  std::string published;
  std::string updated;
  std::string status;
  ModrinthLicense license;
  std::uint64_t downloads = 0;
  std::uint64_t followers = 0;
  std::vector<std::string> categories;
  std::vector<std::string> additional_categories;
  std::vector<std::string> game_versions;
  std::vector<std::string> loaders;
  std::vector<std::string> versions;
  // The five links are separate optionals; an empty one means no address was given, which differs
  // from an address that is an empty string.
  std::optional<std::string> icon_url;
  std::optional<std::string> issues_url;
  std::optional<std::string> source_url;
  std::optional<std::string> wiki_url;
  std::optional<std::string> discord_url;
  std::vector<ModrinthGalleryImage> gallery;
  std::string client_side;
  std::string server_side;
  std::optional<std::int32_t> color;
  bool operator==(const ModrinthProject&) const = default;
};

// Digests as hex text, 128 digits for sha512 and 40 for sha1. Neither the length nor the letter
// case is checked by these types, so a comparison with a computed digest must settle on one case.
struct ModrinthHashes {
  std::string sha512;
  std::string sha1;
  bool operator==(const ModrinthHashes&) const = default;
};

struct ModrinthFile {
  ModrinthHashes hashes;
  std::string url;
  std::string filename;
  bool primary = false;  // the version's main file
  std::uint64_t size = 0;
  bool operator==(const ModrinthFile&) const = default;
};

// The three ways to name the target are all optional, and nothing in the type demands that one is
// set. Code that resolves a dependency has to cope with an entry that carries just
// dependency_type.
struct ModrinthDependency {
  std::optional<std::string> version_id;
  std::optional<std::string> project_id;
  std::optional<std::string> file_name;
  std::string dependency_type;  // "required", "optional", "incompatible", "embedded"
  bool operator==(const ModrinthDependency&) const = default;
};

struct ModrinthVersion {
  std::string id;
  std::string project_id;
  std::string name;
  std::string version_number;
  std::optional<std::string> changelog;
  std::vector<std::string> game_versions;
  std::string version_type;  // "release", "beta" or "alpha", not checked
  std::vector<std::string> loaders;
  bool featured = false;
  std::uint64_t downloads = 0;
  std::string date_published;
  // May be empty, and the type doesn't limit how many files are marked primary, so code that picks
  // the main file must handle none and several.
  std::vector<ModrinthFile> files;
  std::vector<ModrinthDependency> dependencies;
  bool operator==(const ModrinthVersion&) const = default;
};

}  // namespace orv::records

namespace orv::records::json {

// The first string is the camelCase key; or_key adds the snake_case spelling accepted on reading.
// Keys of a single word, such as slug, are the same in both styles and need no second one.
template <>
struct RecordInfo<SearchHit> {
  using R = SearchHit;
  static constexpr std::string_view name = "SearchHit";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(
      required("projectId", &R::project_id).or_key("project_id"),
      required("slug", &R::slug),
      required("projectType", &R::project_type).or_key("project_type"),
      required("author", &R::author),
      required("title", &R::title),
      required("description", &R::description),
      defaulted("categories", &R::categories),
      defaulted("displayCategories", &R::display_categories).or_key("display_categories"),
      defaulted("versions", &R::versions),
      required("downloads", &R::downloads),
      required("follows", &R::follows),
      optional("iconUrl", &R::icon_url).or_key("icon_url"),
      required("dateCreated", &R::date_created).or_key("date_created"),
      required("dateModified", &R::date_modified).or_key("date_modified"),
      optional("latestVersion", &R::latest_version).or_key("latest_version"),
      defaulted("gallery", &R::gallery),
      optional("featuredGallery", &R::featured_gallery).or_key("featured_gallery"),
      optional("color", &R::color));
};

// Comes after the table of SearchHit, as a specialisation has to be declared before anything
// instantiates it; the tables of nested records precede those of their holders for that reason.
template <>
struct RecordInfo<SearchResponse> {
  using R = SearchResponse;
  static constexpr std::string_view name = "SearchResponse";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(
      required("hits", &R::hits),
      required("offset", &R::offset),
      required("limit", &R::limit),
      required("totalHits", &R::total_hits).or_key("total_hits"));
};

template <>
struct RecordInfo<ModrinthLicense> {
  using R = ModrinthLicense;
  static constexpr std::string_view name = "ModrinthLicense";
  static constexpr auto place = here();
  static constexpr bool whole_arrays = true;
  static constexpr auto fields =
      std::make_tuple(required("id", &R::id), required("name", &R::name), optional("url", &R::url));
};

// Since featured and ordering are required, their initial values in the struct matter only for
// images made in code, not for those read from JSON.
template <>
struct RecordInfo<ModrinthGalleryImage> {
  using R = ModrinthGalleryImage;
  static constexpr std::string_view name = "ModrinthGalleryImage";
  static constexpr auto place = here();
  static constexpr bool whole_arrays = true;
  static constexpr auto fields = std::make_tuple(
      required("url", &R::url),
      required("featured", &R::featured),
      optional("title", &R::title),
      optional("description", &R::description),
      required("created", &R::created),
      required("ordering", &R::ordering));
};

// Keys missing from lists or links are tolerated, but a project without its license, or without
// client_side or server_side, is refused.
template <>
struct RecordInfo<ModrinthProject> {
  using R = ModrinthProject;
  static constexpr std::string_view name = "ModrinthProject";
  static constexpr auto place = here();
  static constexpr bool whole_arrays = true;
  static constexpr auto fields = std::make_tuple(
      required("id", &R::id),
      required("slug", &R::slug),
      required("projectType", &R::project_type).or_key("project_type"),
      required("team", &R::team),
      required("title", &R::title),
      required("description", &R::description),
      required("body", &R::body),
      required("published", &R::published),
      required("updated", &R::updated),
      required("status", &R::status),
      required("license", &R::license),
      required("downloads", &R::downloads),
      required("followers", &R::followers),
      defaulted("categories", &R::categories),
      defaulted("additionalCategories", &R::additional_categories).or_key("additional_categories"),
      defaulted("gameVersions", &R::game_versions).or_key("game_versions"),
      defaulted("loaders", &R::loaders),
      defaulted("versions", &R::versions),
      optional("iconUrl", &R::icon_url).or_key("icon_url"),
      optional("issuesUrl", &R::issues_url).or_key("issues_url"),
      optional("sourceUrl", &R::source_url).or_key("source_url"),
      optional("wikiUrl", &R::wiki_url).or_key("wiki_url"),
      optional("discordUrl", &R::discord_url).or_key("discord_url"),
      defaulted("gallery", &R::gallery),
      required("clientSide", &R::client_side).or_key("client_side"),
      required("serverSide", &R::server_side).or_key("server_side"),
      optional("color", &R::color));
};

template <>
struct RecordInfo<ModrinthHashes> {
  using R = ModrinthHashes;
  static constexpr std::string_view name = "ModrinthHashes";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(required("sha512", &R::sha512), required("sha1", &R::sha1));
};

// primary is required here, whereas featured in ModrinthVersion is defaulted and reads as false
// when the key is missing.
template <>
struct RecordInfo<ModrinthFile> {
  using R = ModrinthFile;
  static constexpr std::string_view name = "ModrinthFile";
  static constexpr auto place = here();
  static constexpr auto fields =
      std::make_tuple(required("hashes", &R::hashes), required("url", &R::url), required("filename", &R::filename),
                      required("primary", &R::primary), required("size", &R::size));
};

template <>
struct RecordInfo<ModrinthDependency> {
  using R = ModrinthDependency;
  static constexpr std::string_view name = "ModrinthDependency";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(
      optional("versionId", &R::version_id).or_key("version_id"),
      optional("projectId", &R::project_id).or_key("project_id"),
      optional("fileName", &R::file_name).or_key("file_name"),
      required("dependencyType", &R::dependency_type).or_key("dependency_type"));
};

// Lists, counters and the changelog may be missing; the ids, the name, the number, the type and
// the date may not. A version can thus be read successfully with downloads 0 and no files.
template <>
struct RecordInfo<ModrinthVersion> {
  using R = ModrinthVersion;
  static constexpr std::string_view name = "ModrinthVersion";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(
      required("id", &R::id),
      required("projectId", &R::project_id).or_key("project_id"),
      required("name", &R::name),
      required("versionNumber", &R::version_number).or_key("version_number"),
      optional("changelog", &R::changelog),
      defaulted("gameVersions", &R::game_versions).or_key("game_versions"),
      required("versionType", &R::version_type, " \"release\" | \"beta\" | \"alpha\"").or_key("version_type"),
      defaulted("loaders", &R::loaders),
      defaulted("featured", &R::featured),
      defaulted("downloads", &R::downloads),
      required("datePublished", &R::date_published).or_key("date_published"),
      defaulted("files", &R::files),
      defaulted("dependencies", &R::dependencies));
};

}  // namespace orv::records::json
