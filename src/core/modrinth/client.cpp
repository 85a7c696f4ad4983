/*
 * Turns lookups into requests to the Modrinth web API and answers with decoded records. Searches,
 * projects and version lists each go through a timed cache of their own, under a text key built
 * from the parameters; the lookup by file hash is posted and bypasses the caches. The caches sit
 * behind a shared pointer, and the const methods fill them through it.
 */
#include "core/modrinth/client.hpp"

#include "core/catalogue/fetch.hpp"
#include "core/http/request.hpp"
#include "records/json/codec.hpp"

#include <fmt/format.h>

namespace orv::core::modrinth {

namespace {

// The body of the update lookup, keys in this order.
struct VersionFilesUpdateBody {
  std::vector<std::string> hashes;
  std::string algorithm;
  std::vector<std::string> loaders;
  std::vector<std::string> game_versions;
};

}  // namespace
}  // namespace orv::core::modrinth

namespace orv::records::json {

// The specialisation has to stand in the namespace of the primary template, which is why the
// client's namespace is closed and reopened around it. It must also come before latest_versions,
// where to_json needs it.
template <>
struct RecordInfo<core::modrinth::VersionFilesUpdateBody> {
  using R = core::modrinth::VersionFilesUpdateBody;
  static constexpr std::string_view name = "VersionFilesUpdateBody";
  static constexpr auto fields =
      std::make_tuple(required("hashes", &R::hashes), required("algorithm", &R::algorithm),
                      required("loaders", &R::loaders), required("game_versions", &R::game_versions));
};

}  // namespace orv::records::json

namespace orv::core::modrinth {

namespace {

using records::ModrinthProject;
using records::ModrinthVersion;
using records::SearchResponse;

// Used for cache keys. The order counts: {"quilt", "fabric"} gives "quilt,fabric", and the reverse
// list gets a separate cache entry.
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += items[i];
  }
  return out;
}

}  // namespace

// One cache per kind of answer, each with its own limits but all given the same clock.
struct ModrinthClient::Caches {
  explicit Caches(const cache::Clock& clock)
      : search(search_cache_limits, clock), project(project_cache_limits, clock), versions(versions_cache_limits, clock) {}

  cache::TtlCache<SearchResponse> search;
  cache::TtlCache<ModrinthProject> project;
  cache::TtlCache<std::vector<ModrinthVersion>> versions;
};

ModrinthClient::ModrinthClient(http::HttpClient http, std::string api, cache::Clock clock)
    : http_(std::move(http)), api_(std::move(api)), caches_(std::make_shared<Caches>(clock)) {}

// Modrinth joins the values inside a group with "or" and the groups with "and". Type mod, versions
// 1.20.1 and 1.20.4 and category magic give
// [["project_type:mod"],["versions:1.20.1","versions:1.20.4"],["categories:magic"]].
std::string search_facets(const records::SearchParams& p) {
  std::vector<std::vector<std::string>> groups;
  groups.push_back({"project_type:" + p.project_type});
  auto group = [&](std::string_view facet, const std::vector<std::string>& values) {
    std::vector<std::string> g;
    g.reserve(values.size());
    for (const auto& v : values) g.push_back(std::string(facet) + v);
    groups.push_back(std::move(g));
  };
  if (!p.game_versions.empty()) group("versions:", p.game_versions);
  // Modrinth files loaders under categories. They share one group, so any of them will do.
  if (!p.loaders.empty()) group("categories:", p.loaders);
  // Each category is a group of its own, so a project must have all of them.
  for (const auto& category : p.categories) groups.push_back({"categories:" + category});
  return records::json::to_json(groups);
}

runtime::Task<SearchResponse> ModrinthClient::search_projects(records::SearchParams p) const {
  std::string facets = search_facets(p);
  // Holds every value that goes into the query, so two different searches cannot share an answer
  // by omission. It is built before `facets` is moved away below.
  std::string key = fmt::format("{}|{}|{}|{}|{}", p.query, facets, p.limit, p.offset, p.index);
  const http::FormPairs query = {{"query", p.query},
                                 {"facets", std::move(facets)},
                                 {"limit", std::to_string(p.limit)},
                                 {"offset", std::to_string(p.offset)},
                                 {"index", p.index}};
  http::Request request = http::Request::get(http::with_query(api_ + "/search", query));
  co_return co_await catalogue::cached_fetch(caches_->search, std::move(key), http_, std::move(request));
}

runtime::Task<ModrinthProject> ModrinthClient::get_project(std::string id) const {
  // The id is escaped for the URL, while the cache key is the raw text. The request is built first
  // because `id` is moved afterwards.
  http::Request request = http::Request::get(api_ + "/project/" + http::path_segment(id));
  co_return co_await catalogue::cached_fetch(caches_->project, std::move(id), http_, std::move(request));
}

runtime::Task<std::vector<ModrinthVersion>> ModrinthClient::get_project_versions(
    std::string project_id, std::vector<std::string> loaders, std::vector<std::string> game_versions) const {
  std::string key = fmt::format("{}|{}|{}", project_id, joined(loaders), joined(game_versions));
  http::FormPairs query;
  // An empty list is left out altogether, which means no filter; otherwise the list is sent as a
  // JSON array.
  if (!loaders.empty()) query.emplace_back("loaders", records::json::to_json(loaders));
  if (!game_versions.empty()) query.emplace_back("game_versions", records::json::to_json(game_versions));
  http::Request request =
      http::Request::get(http::with_query(api_ + "/project/" + http::path_segment(project_id) + "/version", query));
  co_return co_await catalogue::cached_fetch(caches_->versions, std::move(key), http_, std::move(request));
}

runtime::Task<std::map<std::string, ModrinthVersion>> ModrinthClient::latest_versions(
    std::vector<std::string> sha512s, std::vector<std::string> loaders, std::vector<std::string> game_versions) const {
  // The hashes must be SHA-512, as the algorithm is fixed here. The values are given by position
  // and have to follow the order of the struct's fields.
  const VersionFilesUpdateBody body{std::move(sha512s), "sha512", std::move(loaders), std::move(game_versions)};
  http::Request request;
  request.method = http::Method::post;
  request.url = api_ + "/version_files/update";
  request.body = records::json::to_json(body);
  request.headers.set("Content-Type", "application/json");
  co_return co_await catalogue::fetch_record<std::map<std::string, ModrinthVersion>>(http_, std::move(request));
}

ModrinthClient::CacheSizes ModrinthClient::cache_sizes() const {
  return {caches_->search.size(), caches_->project.size(), caches_->versions.size()};
}

}  // namespace orv::core::modrinth
