#pragma once
// The game's version list, fetched afresh on every request; each fetch also keeps the
// raw answer as versions/version_manifest_v2.json in the data directory.

#include "core/http/client.hpp"
#include "core/runtime/task.hpp"
#include "core/version/version_type.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core::version {

struct LatestVersions {
  std::string release;
  std::string snapshot;
  bool operator==(const LatestVersions&) const = default;
};

struct VersionEntry {
  std::string id;
  VersionType type = VersionType::release;
  std::string url;   // the version's own file
  std::string sha1;  // of that file
  bool operator==(const VersionEntry&) const = default;
};

struct VersionManifest {
  LatestVersions latest;
  std::vector<VersionEntry> versions;  // in the service's order

  // The first entry with exactly this id, or nullptr.
  const VersionEntry* find(std::string_view id) const;
  bool operator==(const VersionManifest&) const = default;
};

inline constexpr std::string_view kManifestPath = "/mc/game/version_manifest_v2.json";

// <data_dir>/versions/version_manifest_v2.json
std::filesystem::path manifest_copy_path(const std::filesystem::path& data_dir);

// Strict reader (see version_io.hpp); throws the reader's text.
VersionManifest parse_version_manifest(std::string_view text);
// Compact: {"latest":{"release":..,"snapshot":..},"versions":[{"id","type","url","sha1"}]}.
std::string version_manifest_to_json(const VersionManifest& manifest);

// GET <meta_root>/mc/game/version_manifest_v2.json, the body written to the copy (through
// a temporary file), then read. Throws "HTTP error: ..." (sending, body), "Download
// failed: manifest: <status error>" (400 to 599, the copy left alone), "IO error: ..."
// (the copy) or "JSON error: ..." (after the copy is written).
runtime::Task<VersionManifest> fetch_version_manifest(std::filesystem::path data_dir, http::HttpClient http,
                                                      std::string meta_root);

}  // namespace orv::core::version
