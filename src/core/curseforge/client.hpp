#pragma once
// The CurseForge catalogue client: a copy of the shared HTTP client, an optional API key
// and three answer caches, which start empty with every run. Without a key requests go to
// the key-less proxy, with one (even an empty one) to the official API, carrying the key
// in the header "x-api-key" and nowhere else.
//
//   cache    entries  time to live  key
//   search   100      5 min         query|classId|gameVersion|loader|limit|offset|sort
//   mod      500      1 h           the mod id
//   files    500      10 min        modId|gameVersion|loader (available files only)
//
// The single file is never cached. Requests go through core/catalogue/fetch.hpp (the
// error texts, only successes stored). Copies share the caches.

#include "core/cache/ttl_cache.hpp"
#include "core/http/client.hpp"
#include "core/http/endpoints.hpp"
#include "core/http/request.hpp"
#include "core/runtime/task.hpp"
#include "records/catalogue.hpp"
#include "records/curseforge.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core::curseforge {

using namespace std::chrono_literals;

inline constexpr cache::CacheLimits search_cache_limits{100, 5min};
inline constexpr cache::CacheLimits mod_cache_limits{500, 1h};
inline constexpr cache::CacheLimits files_cache_limits{500, 10min};

// The game's id at CurseForge.
inline constexpr std::string_view minecraft_game_id = "432";
// The most files one file-list request reads (its first page only).
inline constexpr std::uint32_t files_page_size = 50;

class CurseForgeClient {
 public:
  CurseForgeClient(http::HttpClient http, const http::Endpoints& endpoints, std::optional<std::string> api_key,
                   cache::Clock clock = cache::steady_clock());

  const http::HttpClient& http() const { return http_; }
  const std::optional<std::string>& api_key() const { return api_key_; }
  // The official API's address with a key, the proxy's without; no trailing slash.
  const std::string& base_url() const { return api_key_ ? api_ : proxy_; }
  // `request` with "x-api-key" set when there is a key; otherwise unchanged.
  http::Request with_api_key(http::Request request) const;

  // GET <base>/mods/search: gameId, classId, searchFilter, pageSize, index, sortField,
  // sortOrder, then gameVersion when not empty and modLoaderType when the loader has a code.
  runtime::Task<records::CurseForgeSearchResponse> search_mods(records::CurseForgeSearchParams params) const;
  // GET <base>/mods/<id>.
  runtime::Task<records::CurseForgeMod> get_mod(std::uint64_t mod_id) const;
  // GET <base>/mods/<id>/files with pageSize 50 and the same two filters; the available
  // files of that first page, in the service's order.
  runtime::Task<std::vector<records::CurseForgeFile>> get_mod_files(std::uint64_t mod_id, std::string game_version,
                                                                    std::string loader) const;
  // GET <base>/mods/<id>/files/<file id>, every time.
  runtime::Task<records::CurseForgeFile> get_mod_file(std::uint64_t mod_id, std::uint64_t file_id) const;

  // Entries held by each cache.
  struct CacheSizes {
    std::size_t search = 0, mod = 0, files = 0;
  };
  CacheSizes cache_sizes() const;

 private:
  struct Caches;

  http::Request get(std::string url) const;

  http::HttpClient http_;
  std::string api_;
  std::string proxy_;
  std::optional<std::string> api_key_;
  std::shared_ptr<Caches> caches_;
};

// The API's codes for the front-end's words; exact, case-sensitive comparison.
// "featured" 1, "popularity" 2, "updated" 3, "name" 4, "author" 5, anything else 6.
std::uint32_t sort_to_sort_field(std::string_view sort);
// "forge" 1, "fabric" 4, "quilt" 5, "neoforge" 6, anything else 0 (no loader filter).
std::uint32_t loader_to_mod_loader_type(std::string_view loader);
// "modpack" 4471, "resourcepack" 12, "shader" 6552, anything else 6 (mods).
std::uint32_t project_type_to_class_id(std::string_view project_type);

// The value of the file's first SHA-1 entry (algo 1), lower-cased, as the download engine
// compares it; nothing when there is none or it is empty.
std::optional<std::string> curseforge_file_sha1(const records::CurseForgeFile& file);

// The files that are available, in their order.
std::vector<records::CurseForgeFile> retain_available_files(std::vector<records::CurseForgeFile> files);

}  // namespace orv::core::curseforge
