/*
 * Answers catalogue lookups from in-memory caches when it can, and otherwise over HTTP. Search,
 * mod and file-list calls follow one path: form a key from the arguments, try the cache, build the
 * request, await the decoded envelope, store its content and return it. The lookup of a single
 * file skips the cache steps. Requests are made through get, which adds the API key when there is
 * one. The free functions at the end turn the front-end's words into API codes and tidy file
 * records.
 */
#include "core/curseforge/client.hpp"

#include "base/text.hpp"
#include "core/catalogue/fetch.hpp"
#include "core/curseforge/classes.hpp"
#include "core/curseforge/envelopes.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orv::core::curseforge {

namespace {

using records::CurseForgeFile;
using records::CurseForgeMod;
using records::CurseForgeSearchResponse;

// The pairs every filtered request ends with: the game version when given, the loader
// when it has a code.
void add_filters(http::FormPairs& query, const std::string& game_version, std::string_view loader) {
  if (!game_version.empty()) query.emplace_back("gameVersion", game_version);
  // Zero means the loader has no code, so the parameter is left out: "fabric" adds
  // modLoaderType=4, while an empty or unknown word adds nothing.
  if (const std::uint32_t code = loader_to_mod_loader_type(loader); code != 0)
    query.emplace_back("modLoaderType", std::to_string(code));
}

}  // namespace

struct CurseForgeClient::Caches {
  explicit Caches(const cache::Clock& clock)
      : search(search_cache_limits, clock), mod(mod_cache_limits, clock), files(files_cache_limits, clock) {}

  cache::TtlCache<CurseForgeSearchResponse> search;
  cache::TtlCache<CurseForgeMod, std::uint64_t> mod;
  cache::TtlCache<std::vector<CurseForgeFile>> files;
};

// Both addresses are copied, so `endpoints` need not outlive the client.
CurseForgeClient::CurseForgeClient(http::HttpClient http, const http::Endpoints& endpoints,
                                   std::optional<std::string> api_key, cache::Clock clock)
    : http_(std::move(http)),
      api_(endpoints.curseforge_api),
      proxy_(endpoints.curseforge_proxy),
      api_key_(std::move(api_key)),
      caches_(std::make_shared<Caches>(clock)) {}

http::Request CurseForgeClient::with_api_key(http::Request request) const {
  // Tests presence, as base_url does. The two must agree, or the key would go to the proxy or the
  // official API would get none.
  if (api_key_) request.header("x-api-key", *api_key_);
  return request;
}

http::Request CurseForgeClient::get(std::string url) const { return with_api_key(http::Request::get(std::move(url))); }

runtime::Task<CurseForgeSearchResponse> CurseForgeClient::search_mods(records::CurseForgeSearchParams p) const {
  const std::uint32_t class_id = project_type_to_class_id(p.project_type);
  // The key holds the class id, not the project type, so unknown types share the entries for mods.
  // The sort word goes in as given, so two unknown words get separate entries though both ask for
  // field 6.
  std::string key = fmt::format("{}|{}|{}|{}|{}|{}|{}", p.query, class_id, p.game_version, p.loader, p.limit,
                                p.offset, p.sort);
  if (auto hit = caches_->search.get(key)) co_return std::move(*hit);

  // The offset counts results, not pages: limit 20 with offset 40 sends pageSize=20 and index=40,
  // the third page.
  http::FormPairs query = {{"gameId", std::string(minecraft_game_id)},
                           {"classId", std::to_string(class_id)},
                           {"searchFilter", p.query},
                           {"pageSize", std::to_string(p.limit)},
                           {"index", std::to_string(p.offset)},
                           {"sortField", std::to_string(sort_to_sort_field(p.sort))},
                           {"sortOrder", "desc"}};
  add_filters(query, p.game_version, p.loader);
  http::Request request = get(http::with_query(base_url() + "/mods/search", query));
  auto answer = co_await catalogue::fetch_record<SearchApiResponse>(http_, std::move(request));
  CurseForgeSearchResponse page{std::move(answer.data), answer.pagination.total_count};
  caches_->search.put(std::move(key), page);
  co_return page;
}

runtime::Task<CurseForgeMod> CurseForgeClient::get_mod(std::uint64_t mod_id) const {
  if (auto hit = caches_->mod.get(mod_id)) co_return std::move(*hit);
  http::Request request = get(base_url() + "/mods/" + std::to_string(mod_id));
  auto answer = co_await catalogue::fetch_record<ApiResponse<CurseForgeMod>>(http_, std::move(request));
  // Stored before the move below; the other way round, the cache would be given a moved-from
  // record.
  caches_->mod.put(mod_id, answer.data);
  co_return std::move(answer.data);
}

// The strings are taken by value so that they live in the coroutine frame, however late the task
// runs.
runtime::Task<std::vector<CurseForgeFile>> CurseForgeClient::get_mod_files(std::uint64_t mod_id,
                                                                          std::string game_version,
                                                                          std::string loader) const {
  std::string key = fmt::format("{}|{}|{}", mod_id, game_version, loader);
  if (auto hit = caches_->files.get(key)) co_return std::move(*hit);

  http::FormPairs query = {{"pageSize", std::to_string(files_page_size)}};
  add_filters(query, game_version, loader);
  http::Request request = get(http::with_query(base_url() + "/mods/" + std::to_string(mod_id) + "/files", query));
  auto answer = co_await catalogue::fetch_record<FilesApiResponse>(http_, std::move(request));
  // Filtered before storing, so a hit needs no second pass. If 3 of 50 files received are
  // unavailable, 47 are stored and returned, and no further page is read to make up the number.
  std::vector<CurseForgeFile> files = retain_available_files(std::move(answer.data));
  caches_->files.put(std::move(key), files);
  co_return files;
}

// Unlike the list, this result is not filtered: a file with is_available false is returned too, so
// callers that care have to look at the flag.
runtime::Task<CurseForgeFile> CurseForgeClient::get_mod_file(std::uint64_t mod_id, std::uint64_t file_id) const {
  http::Request request = get(base_url() + "/mods/" + std::to_string(mod_id) + "/files/" + std::to_string(file_id));
  auto answer = co_await catalogue::fetch_record<ApiResponse<CurseForgeFile>>(http_, std::move(request));
  co_return std::move(answer.data);
}

CurseForgeClient::CacheSizes CurseForgeClient::cache_sizes() const {
  return {caches_->search.size(), caches_->mod.size(), caches_->files.size()};
}

std::uint32_t sort_to_sort_field(std::string_view sort) {
  if (sort == "featured") return 1;
  if (sort == "popularity") return 2;
  if (sort == "updated") return 3;
  if (sort == "name") return 4;
  if (sort == "author") return 5;
  return 6;  // total downloads
}

std::uint32_t loader_to_mod_loader_type(std::string_view loader) {
  if (loader == "forge") return 1;
  if (loader == "fabric") return 4;
  if (loader == "quilt") return 5;
  if (loader == "neoforge") return 6;
  return 0;
}

std::uint32_t project_type_to_class_id(std::string_view project_type) {
  if (project_type == "modpack") return class_modpacks;
  if (project_type == "resourcepack") return class_resource_packs;
  if (project_type == "shader") return class_shaders;
  return class_mods;
}

std::optional<std::string> curseforge_file_sha1(const CurseForgeFile& file) {
  // The search stops at the first algo 1 entry; if its value is empty, later ones are not tried.
  const auto sha1 = std::find_if(file.hashes.begin(), file.hashes.end(), [](const auto& h) { return h.algo == 1; });
  if (sha1 == file.hashes.end() || sha1->value.empty()) return std::nullopt;
  return text::ascii_lower(sha1->value);
}

std::vector<CurseForgeFile> retain_available_files(std::vector<CurseForgeFile> files) {
  std::erase_if(files, [](const CurseForgeFile& f) { return !f.is_available; });
  return files;
}

}  // namespace orv::core::curseforge
