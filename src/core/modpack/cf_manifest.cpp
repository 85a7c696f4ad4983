/*
 * Reads a CurseForge pack's manifest out of its archive, lists the files of its override folder,
 * and translates the manifest's loader id into the loader name and version used at launch.
 */
#include "core/modpack/cf_manifest.hpp"

#include "base/error.hpp"
#include "base/text.hpp"
#include "core/archive/zip_reader.hpp"
#include "core/runtime/blocking.hpp"
#include "records/json/codec.hpp"

#include <algorithm>

namespace orv::core::modpack {

std::string default_overrides_folder() { return "overrides"; }

CfManifest parse_cf_manifest(std::string_view bytes) {
  if (!orv::text::is_utf8(bytes)) throw Error("stream did not contain valid UTF-8");
  return records::json::parse_text<CfManifest>(bytes);
}

CfManifestContents read_cf_manifest(const std::filesystem::path& path) {
  CfManifestContents out;
  {
    // `find` picks the entry that read_all then reads, so their order matters. The inner block
    // closes this reader before list_overrides is given the same path.
    archive::ZipReader zip(path);
    if (!zip.find(cf_manifest_name)) throw Error(std::string(archive::entry_not_found));
    out.manifest = parse_cf_manifest(zip.read_all(max_document_bytes));
  }
  out.overrides = list_overrides(path, {out.manifest.overrides + "/"});
  return out;
}

runtime::Task<CfManifestContents> read_cf_manifest_blocking(std::filesystem::path path) {
  auto job = [path = std::move(path)] { return read_cf_manifest(path); };
  co_return co_await runtime::spawn_blocking(job);
}

GameAndLoader cf_manifest_game_and_loader(const CfManifest& manifest) {
  GameAndLoader out{manifest.minecraft.version, "vanilla", std::nullopt};
  const auto& loaders = manifest.minecraft.mod_loaders;
  if (loaders.empty()) return out;
  auto chosen = std::find_if(loaders.begin(), loaders.end(), [](const CfModLoader& l) { return l.primary; });
  // Without a primary entry the first one counts; the list is not empty here, so `chosen` points
  // at an entry.
  if (chosen == loaders.end()) chosen = loaders.begin();

  const std::string& id = chosen->id;
  std::size_t dash = id.find('-');
  // Loader names are compared exactly at launch, so "Forge-47.2.0" must read as "forge".
  out.loader = id.substr(0, dash);
  for (char& c : out.loader) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (dash == std::string::npos) return out;
  std::string rest = id.substr(dash + 1);
  // For game "1.20.1" the id "Forge-47.2.0" gives loader "forge" and version "1.20.1-47.2.0", the
  // form with the game version in front that Forge versions have in their own listing. An id
  // without a dash has already returned with no version.
  out.loader_version = out.loader == "forge" ? out.game_version + "-" + rest : rest;
  return out;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> required_file_ids(const std::vector<CfManifestFile>& files) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  for (const auto& f : files) {
    if (f.required) out.emplace_back(f.project_id, f.file_id);
  }
  return out;
}

}  // namespace orv::core::modpack
