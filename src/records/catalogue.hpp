/*
 * Defines four plain records, each with a RecordInfo specialisation lower down that binds its JSON
 * keys to its members. The generic JSON code works from that table, where each entry pairs one
 * camelCase key with a member pointer, so no record has conversion code of its own here. A new
 * member therefore takes two edits, one in the struct and one in the table. The specialisations
 * come after the structs because a member pointer such as &R::query needs the complete type.
 */
#pragma once
// The catalogue search arguments and the mod and modpack update records.

#include "records/json/record.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::records {

// One Modrinth search.
struct SearchParams {
  std::string query;
  std::string project_type;  // "mod", "modpack", "resourcepack" or "shader"
  // The lists compare element by element and in order, so loaders {"fabric", "quilt"} and
  // {"quilt", "fabric"} make two unequal SearchParams.
  std::vector<std::string> loaders;
  std::vector<std::string> game_versions;
  std::vector<std::string> categories;
  // The initialiser matters: without it a default-initialised record would hold an indeterminate
  // number.
  std::uint32_t limit = 0;
  std::uint32_t offset = 0;
  std::string index;  // "relevance", "downloads", "follows", "newest" or "updated"
  bool operator==(const SearchParams&) const = default;
};

// One CurseForge search.
struct CurseForgeSearchParams {
  std::string query;
  std::string project_type;
  std::string game_version;  // empty: any version
  std::string loader;        // empty, "fabric", "forge", "quilt" or "neoforge"
  std::uint32_t limit = 0;
  std::uint32_t offset = 0;
  std::string sort;  // "totalDownloads", "updated", "featured" or "popularity"
  bool operator==(const CurseForgeSearchParams&) const = default;
};

// An available update of one mod file of an instance.
struct ModUpdateInfo {
  std::string filename;
  std::string source;
  // An id within the catalogue that source names, so the pair identifies the project, not this
  // value alone.
  std::string project_id;
  std::optional<std::string> mod_id;  // none for a file no installed-mod row tracks
  std::string latest_version_id;
  std::string latest_version_name;
  // Can differ from filename, the name on disk before the update, so writing the new file under
  // this name does not by itself replace the old one.
  std::string latest_filename;
  std::string download_url;
  std::optional<std::string> sha1;
  std::optional<std::string> sha512;
  bool operator==(const ModUpdateInfo&) const = default;
};

// An available update of the modpack an instance was made from.
struct ModpackUpdateInfo {
  std::string source;
  std::string project_id;
  std::string current_version_id;
  std::string new_version_id;
  std::string new_version_name;
  std::string download_url;
  std::optional<std::string> changelog;
  bool operator==(const ModpackUpdateInfo&) const = default;
};

}  // namespace orv::records

namespace orv::records::json {

template <>
struct RecordInfo<SearchParams> {
  using R = SearchParams;
  static constexpr std::string_view name = "SearchParams";
  static constexpr std::string_view doc = " Search parameters sent by the frontend (camelCase keys).";
  // type_id hashes a declaration place's file, line and column together with the name, so a
  // changed place means a changed type id.
  static constexpr auto place = here();
  // The three lists use defaulted, the other fields required. The keys are what the front-end
  // sends and do not follow a rename of the C++ member.
  static constexpr auto fields = std::make_tuple(
      required("query", &R::query),
      required("projectType", &R::project_type,
               " \"mod\" | \"modpack\" | \"resourcepack\" | \"shader\""),
      defaulted("loaders", &R::loaders),
      defaulted("gameVersions", &R::game_versions),
      defaulted("categories", &R::categories),
      required("limit", &R::limit),
      required("offset", &R::offset),
      required("index", &R::index,
               " \"relevance\" | \"downloads\" | \"follows\" | \"newest\" | \"updated\""));
};

template <>
struct RecordInfo<CurseForgeSearchParams> {
  using R = CurseForgeSearchParams;
  static constexpr std::string_view name = "CurseForgeSearchParams";
  static constexpr auto place = here();
  // All seven keys are required, so "no restriction" on version or loader is sent as an empty
  // string, not by leaving the key out.
  static constexpr auto fields = std::make_tuple(
      required("query", &R::query),
      required("projectType", &R::project_type,
               " `\"mod\"` | `\"modpack\"` | `\"resourcepack\"` | `\"shader\"`"),
      required("gameVersion", &R::game_version, " Empty string = any version"),
      required("loader", &R::loader,
               " `\"\"` | `\"fabric\"` | `\"forge\"` | `\"quilt\"` | `\"neoforge\"`"),
      required("limit", &R::limit),
      required("offset", &R::offset),
      required("sort", &R::sort,
               " `\"totalDownloads\"` | `\"updated\"` | `\"featured\"` | `\"popularity\"`"));
};

template <>
struct RecordInfo<ModUpdateInfo> {
  using R = ModUpdateInfo;
  static constexpr std::string_view name = "ModUpdateInfo";
  static constexpr auto place = here();
  // modId, sha1 and sha512 are the entries made with optional, matching the three std::optional
  // members.
  static constexpr auto fields = std::make_tuple(
      required("filename", &R::filename, " Current filename on disk (before update)"),
      required("source", &R::source, " \"modrinth\" or \"curseforge\""),
      required("projectId", &R::project_id, " Modrinth project_id or CurseForge mod_id"),
      optional("modId", &R::mod_id, " DB installed_mods.id \u2014 None for untracked mods"),
      required("latestVersionId", &R::latest_version_id, " New version identifier"),
      required("latestVersionName", &R::latest_version_name),
      required("latestFilename", &R::latest_filename),
      required("downloadUrl", &R::download_url),
      optional("sha1", &R::sha1),
      optional("sha512", &R::sha512));
};

template <>
struct RecordInfo<ModpackUpdateInfo> {
  using R = ModpackUpdateInfo;
  static constexpr std::string_view name = "ModpackUpdateInfo";
  static constexpr auto place = here();
  // changelog is the single optional entry, as it is the single std::optional member.
  static constexpr auto fields = std::make_tuple(
      required("source", &R::source),
      required("projectId", &R::project_id),
      required("currentVersionId", &R::current_version_id),
      required("newVersionId", &R::new_version_id),
      required("newVersionName", &R::new_version_name),
      required("downloadUrl", &R::download_url,
               " Direct download URL for the new .mrpack or .zip file."),
      optional("changelog", &R::changelog));
};

}  // namespace orv::records::json
