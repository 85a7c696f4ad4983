#pragma once
// A game version's file: complete, inheriting (partial) and the probe that tells the
// two apart.

#include "core/version/asset_index.hpp"
#include "core/version/library.hpp"
#include "core/version/version_type.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::core::version {

struct FileDownload {
  std::string sha1;
  std::uint64_t size = 0;
  std::string url;
  bool operator==(const FileDownload&) const = default;
};

struct VersionDownloads {
  FileDownload client;
  std::optional<FileDownload> server;
  bool operator==(const VersionDownloads&) const = default;
};

struct JavaVersion {
  std::string component;
  std::uint32_t major_version = 0;  // "majorVersion"
  bool operator==(const JavaVersion&) const = default;
};

struct VersionJson {
  std::string id;
  VersionType type = VersionType::release;
  std::string main_class;  // "mainClass"
  AssetIndexRef asset_index;
  VersionDownloads downloads;
  std::vector<Library> libraries;
  std::optional<JavaVersion> java_version;
  std::optional<Arguments> arguments;
  std::optional<std::string> minecraft_arguments;  // the single argument text of old versions
  bool operator==(const VersionJson&) const = default;
};

// A file that names a parent in "inheritsFrom": only `id` is required.
struct PartialVersionJson {
  std::string id;
  std::optional<VersionType> type;
  std::optional<std::string> main_class;
  std::optional<AssetIndexRef> asset_index;
  std::optional<VersionDownloads> downloads;
  std::optional<std::vector<Library>> libraries;
  std::optional<JavaVersion> java_version;
  std::optional<Arguments> arguments;
  std::optional<std::string> minecraft_arguments;
  bool operator==(const PartialVersionJson&) const = default;
};

struct Probe {
  std::optional<std::string> inherits_from;
  bool operator==(const Probe&) const = default;
};

}  // namespace orv::core::version
