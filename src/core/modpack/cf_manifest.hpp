#pragma once
// A CurseForge pack: a zip archive with "manifest.json" at its root, naming the game
// version, the loaders and the CurseForge files of the pack, and the folder of the archive
// whose files are copied into the instance.

#include "core/modpack/pack_archive.hpp"
#include "core/runtime/task.hpp"
#include "records/json/record.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::core::modpack {

// The override folder of a manifest that names none.
std::string default_overrides_folder();

struct CfModLoader {
  std::string id;  // "<loader>-<version>", "forge-47.2.0"
  bool primary = false;
  bool operator==(const CfModLoader&) const = default;
};

struct CfMinecraft {
  std::string version;  // may be empty
  std::vector<CfModLoader> mod_loaders;
  bool operator==(const CfMinecraft&) const = default;
};

struct CfManifestFile {
  std::uint64_t project_id = 0;
  std::uint64_t file_id = 0;
  bool required = false;
  bool operator==(const CfManifestFile&) const = default;
};

struct CfManifest {
  CfMinecraft minecraft;
  std::string name;
  std::vector<CfManifestFile> files;
  std::string overrides = default_overrides_folder();  // without a trailing '/'
  bool operator==(const CfManifest&) const = default;
};

struct CfManifestContents {
  CfManifest manifest;
  std::vector<OverrideFile> overrides;  // of the manifest's folder, in archive order
};

inline constexpr std::string_view cf_manifest_name = "manifest.json";

// The manifest's bytes: "stream did not contain valid UTF-8" unless they are UTF-8, else
// the strict record rules (errors end " at line L column C").
CfManifest parse_cf_manifest(std::string_view bytes);

// Reads and checks the pack archive at `path` (see list_overrides); fails as a whole with
// the failing step's own text. The manifest is read first. Blocks.
CfManifestContents read_cf_manifest(const std::filesystem::path& path);
runtime::Task<CfManifestContents> read_cf_manifest_blocking(std::filesystem::path path);

// The game version unchanged and the loader of the first primary entry (else the first
// entry; "vanilla" without entries): the id's part before its first '-', lower-cased, and
// the rest as its version, for "forge" put after the game version and a '-'.
GameAndLoader cf_manifest_game_and_loader(const CfManifest& manifest);

// (projectID, fileID) of the required files, in manifest order, repeats kept.
std::vector<std::pair<std::uint64_t, std::uint64_t>> required_file_ids(const std::vector<CfManifestFile>& files);

}  // namespace orv::core::modpack

namespace orv::records::json {

namespace mp = orv::core::modpack;

template <>
struct RecordInfo<mp::CfModLoader> {
  static constexpr std::string_view name = "CfModLoader";
  static constexpr auto fields =
      std::make_tuple(required("id", &mp::CfModLoader::id), required("primary", &mp::CfModLoader::primary));
};

template <>
struct RecordInfo<mp::CfMinecraft> {
  static constexpr std::string_view name = "CfMinecraft";
  static constexpr auto fields = std::make_tuple(required("version", &mp::CfMinecraft::version),
                                                 defaulted("modLoaders", &mp::CfMinecraft::mod_loaders));
};

template <>
struct RecordInfo<mp::CfManifestFile> {
  static constexpr std::string_view name = "CfManifestFile";
  static constexpr auto fields = std::make_tuple(required("projectID", &mp::CfManifestFile::project_id),
                                                 required("fileID", &mp::CfManifestFile::file_id),
                                                 required("required", &mp::CfManifestFile::required));
};

template <>
struct RecordInfo<mp::CfManifest> {
  static constexpr std::string_view name = "CfManifest";
  static constexpr auto fields = std::make_tuple(
      required("minecraft", &mp::CfManifest::minecraft), required("name", &mp::CfManifest::name),
      required("files", &mp::CfManifest::files), defaulted("overrides", &mp::CfManifest::overrides));
};

}  // namespace orv::records::json
