/*
 * Finds versions in the game's version list and fetches that list: the body is downloaded, stored
 * and only then parsed, so a body that fails to parse has already replaced the stored copy.
 */
#include "core/version/manifest.hpp"

#include "base/fs.hpp"
#include "core/runtime/blocking.hpp"
#include "core/version/errors.hpp"
#include "core/version/fetch.hpp"
#include "core/version/json/codecs.hpp"

namespace orv::core::version {

// A linear scan; the pointer goes into `versions` and dangles once that vector is changed or
// destroyed.
const VersionEntry* VersionManifest::find(std::string_view id) const {
  for (const auto& e : versions)
    if (e.id == id) return &e;
  return nullptr;
}

std::filesystem::path manifest_copy_path(const std::filesystem::path& data_dir) {
  return data_dir / "versions" / "version_manifest_v2.json";
}

VersionManifest parse_version_manifest(std::string_view text) {
  return records::json::parse_text<VersionManifest>(text);
}

std::string version_manifest_to_json(const VersionManifest& manifest) { return records::json::to_json(manifest); }

runtime::Task<VersionManifest> fetch_version_manifest(std::filesystem::path data_dir, http::HttpClient http,
                                                      std::string meta_root) {
  const std::string body = co_await fetch_body(http, meta_root + std::string(kManifestPath), "manifest: ");
  const auto copy = manifest_copy_path(data_dir);
  // The lambda borrows `copy` and `body` from the coroutine's frame, so the write has to be
  // awaited before the function goes on.
  co_await runtime::spawn_blocking([&] { write_file_atomic(copy, body); });
  try {
    co_return parse_version_manifest(body);
  } catch (const Error& e) {
    throw json_error(e.what());
  }
}

}  // namespace orv::core::version
