#include "core/modpack/mrpack.hpp"

#include "base/error.hpp"
#include "core/archive/zip_reader.hpp"
#include "core/runtime/blocking.hpp"
#include "records/json/codec.hpp"

#include <array>
#include <utility>

namespace orv::core::modpack {

MrpackIndex parse_mrpack_index(std::string_view text) { return records::json::parse_text<MrpackIndex>(text); }

std::vector<std::string> mrpack_override_folders() { return {"overrides/", "client-overrides/"}; }

namespace {

MrpackIndex read_index(const std::filesystem::path& path) {
  archive::ZipReader zip(path);
  if (!zip.find(mrpack_index_name)) throw Error(std::string(archive::entry_not_found));
  return parse_mrpack_index(zip.read_all(max_document_bytes));
}

}  // namespace

MrpackContents read_mrpack_index(const std::filesystem::path& path) {
  MrpackContents out;
  out.index = read_index(path);
  out.overrides = list_overrides(path, mrpack_override_folders());
  return out;
}

runtime::Task<MrpackContents> read_mrpack_index_blocking(std::filesystem::path path) {
  auto job = [path = std::move(path)] { return read_mrpack_index(path); };
  co_return co_await runtime::spawn_blocking(job);
}

runtime::Task<MrpackContents> read_mrpack_head_blocking(std::filesystem::path path) {
  auto job = [path = std::move(path)] {
    MrpackContents out;
    out.index = read_index(path);
    out.overrides = list_override_headers(path, mrpack_override_folders());
    return out;
  };
  co_return co_await runtime::spawn_blocking(job);
}

GameAndLoader mrpack_game_and_loader(const MrpackIndex& index) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> loader_keys{{
      {"fabric-loader", "fabric"},
      {"quilt-loader", "quilt"},
      {"neoforge", "neoforge"},
      {"forge", "forge"},
  }};
  const auto& deps = index.dependencies;
  GameAndLoader out;
  if (auto it = deps.find("minecraft"); it != deps.end()) out.game_version = it->second;
  out.loader = "vanilla";
  for (auto [key, loader] : loader_keys) {
    auto it = deps.find(std::string(key));
    if (it == deps.end()) continue;
    out.loader = loader;
    std::string version = it->second;
    // The index names Forge by its own number ("47.2.0"); its installers by "1.20.1-47.2.0".
    if (loader == "forge" && !out.game_version.empty() && !version.starts_with(out.game_version + "-"))
      version = out.game_version + "-" + version;
    out.loader_version = std::move(version);
    break;
  }
  return out;
}

bool installed_on_client(const MrpackFile& file) {
  if (file.downloads.empty()) return false;
  return !file.env || file.env->client != "unsupported";
}

}  // namespace orv::core::modpack
