#pragma once
// The Modrinth catalogue client: a copy of the shared HTTP client, the API address (its
// "/v2" included) and three answer caches, which start empty with every run:
//
//   cache      entries  time to live  key
//   search     200      30 min        query|facets|limit|offset|index
//   project    500      24 h          the id as given
//   versions   500      30 min        id|loader,loader|game,game
//
// The update lookup by file digests is never cached.
//
// Each operation answers from its cache when it can and otherwise asks the service
// (core/catalogue/fetch.hpp: the error texts, only successes stored). Outside text goes
// into a path only as one percent-encoded segment. Copies share the caches.

#include "core/cache/ttl_cache.hpp"
#include "core/http/client.hpp"
#include "core/runtime/task.hpp"
#include "records/catalogue.hpp"
#include "records/modrinth.hpp"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orv::core::modrinth {

using namespace std::chrono_literals;

inline constexpr cache::CacheLimits search_cache_limits{200, 30min};
inline constexpr cache::CacheLimits project_cache_limits{500, 24h};
inline constexpr cache::CacheLimits versions_cache_limits{500, 30min};

class ModrinthClient {
 public:
  ModrinthClient(http::HttpClient http, std::string api, cache::Clock clock = cache::steady_clock());

  const http::HttpClient& http() const { return http_; }
  const std::string& api() const { return api_; }

  // GET <api>/search with the pairs query, facets, limit, offset and index.
  runtime::Task<records::SearchResponse> search_projects(records::SearchParams params) const;
  // GET <api>/project/<id>.
  runtime::Task<records::ModrinthProject> get_project(std::string id) const;
  // GET <api>/project/<id>/version, with "loaders" and "game_versions" (JSON arrays) only
  // when not empty; the versions in the service's order.
  runtime::Task<std::vector<records::ModrinthVersion>> get_project_versions(
      std::string project_id, std::vector<std::string> loaders, std::vector<std::string> game_versions) const;

  // POST <api>/version_files/update: {"hashes": the SHA-512 digests in their order (one
  // given twice is sent twice), "algorithm": "sha512", "loaders", "game_versions"}. Answers,
  // by digest, the newest version of that file's project for the loaders and game
  // versions; digests the service does not know are left out.
  runtime::Task<std::map<std::string, records::ModrinthVersion>> latest_versions(
      std::vector<std::string> sha512s, std::vector<std::string> loaders, std::vector<std::string> game_versions) const;

  // Entries held by each cache.
  struct CacheSizes {
    std::size_t search = 0, project = 0, versions = 0;
  };
  CacheSizes cache_sizes() const;

 private:
  struct Caches;

  http::HttpClient http_;
  std::string api_;
  std::shared_ptr<Caches> caches_;
};

// The search's facet groups as compact JSON: the project type first, then the game
// versions together, the loaders together (as categories), then one group per category.
std::string search_facets(const records::SearchParams& params);

}  // namespace orv::core::modrinth
