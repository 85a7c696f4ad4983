/*
 * Asks a loader's service for its versions and reduces the answer to a list of LoaderVersion for
 * one game version. The Fabric or Quilt service is given the game version in the address; Forge
 * and NeoForge are asked for their whole listing, which is filtered here by a prefix made from the
 * game version. Each fetch runs in the same order: build the address, await the body under
 * max_listing_bytes, then decode it. The filtering and sorting helpers keep no state between
 * calls.
 */
#include "core/loader/lists.hpp"

#include "core/http/request.hpp"
#include "core/loader/answers.hpp"
#include "core/version/fetch.hpp"
#include "records/json/write.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace orv::core::loader {

namespace {

using records::LoaderVersion;

constexpr std::string_view kForgeMetadata = "/net/minecraftforge/forge/maven-metadata.xml";
constexpr std::string_view kNeoForgeListing = "/api/maven/versions/releases/net/neoforged/neoforge";

// A decimal piece of a build number, with an optional leading "+"; none when it is not one.
std::optional<std::uint64_t> build_number(std::string_view piece) {
  // std::from_chars takes no leading plus sign, so one is cut off here; a second one makes the
  // piece no number.
  if (piece.starts_with('+')) piece.remove_prefix(1);
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
  // The whole piece has to be consumed, so "4a" gives none; a value too large for 64 bits gives
  // none through `ec`.
  if (piece.empty() || ec != std::errc{} || end != piece.data() + piece.size()) return std::nullopt;
  return n;
}

// The numbers of a build up to its last "-", pieces that are not numbers left out.
std::vector<std::uint64_t> build_key(std::string_view build) {
  // "10.13.4.1614-1.7.10" ends as {10, 13, 4, 1614}. Without a "-" rfind gives npos and substr
  // keeps the whole build.
  build = build.substr(0, build.rfind('-'));
  std::vector<std::uint64_t> key;
  while (true) {
    const auto dot = build.find('.');
    if (auto n = build_number(build.substr(0, dot))) key.push_back(*n);
    if (dot == std::string_view::npos) break;
    build.remove_prefix(dot + 1);
  }
  return key;
}

std::vector<LoaderVersion> forge_versions(std::string_view metadata, std::string_view game) {
  constexpr std::string_view open = "<version>", close = "</version>";
  // The dash ends the game version, so "1.20" does not pick up "1.20.1-47.2.0".
  const std::string prefix = std::string(game) + "-";
  struct Entry {
    LoaderVersion version;
    std::vector<std::uint64_t> key;
  };
  std::vector<Entry> entries;
  for (auto at = metadata.find(open); at != std::string_view::npos;) {
    const auto start = at + open.size();
    // `at` moves to the next opening tag before the rest of the loop can be skipped, so `continue`
    // never meets the same entry again. It also bounds the piece, so an element without a closing
    // tag does not run into the next one.
    at = metadata.find(open, start);
    std::string_view piece = metadata.substr(start, at == std::string_view::npos ? at : at - start);
    std::string_view candidate = piece.substr(0, piece.find(close));
    if (!candidate.starts_with(prefix)) continue;
    std::string_view build = candidate.substr(prefix.size());
    const auto dash = build.rfind('-');
    const bool stable = dash == std::string_view::npos || build.substr(dash + 1) == game;
    entries.push_back({{std::string(candidate), stable}, build_key(build)});
  }
  // Keys compare number by number, so {47, 10} comes before {47, 9}, which text order would
  // reverse; where one key is the start of another, the longer comes first.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key > b.key; });
  std::vector<LoaderVersion> out;
  out.reserve(entries.size());
  for (auto& e : entries) out.push_back(std::move(e.version));
  return out;
}

std::vector<LoaderVersion> neoforge_versions(const std::vector<std::string>& listed, std::string_view game) {
  const std::string prefix = neoforge_prefix(game);
  std::vector<LoaderVersion> out;
  for (const auto& v : listed)
    if (v.starts_with(prefix)) out.push_back({v, v.find('-') == std::string::npos});
  // Nothing is compared by number here: the result is the service's own order turned round.
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace

std::string neoforge_prefix(std::string_view game) {
  if (game.starts_with("1.")) {
    std::string_view rest = game.substr(2);
    // "1.21" is 21.0.x; 21.1.x is built for 1.21.1.
    if (!rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::string(rest) + ".0.";
    if (game.size() > 1) game = rest;
  }
  return std::string(game) + ".";
}

runtime::Task<std::vector<LoaderVersion>> fetch_loader_versions(const http::HttpClient& http, std::string meta_base,
                                                                std::string game_version) {
  std::string url = meta_base + "/versions/loader/" + http::path_segment(game_version);
  const std::string body = co_await version::fetch_body(http, std::move(url), "loader versions: ", max_listing_bytes);
  co_return detail::decode_answer(body, records::parse_loader_list, "loader versions");
}

runtime::Task<std::vector<LoaderVersion>> fetch_forge_versions(const http::HttpClient& http, std::string forge_maven,
                                                               std::string game_version) {
  std::string url = forge_maven + std::string(kForgeMetadata);
  const std::string body = co_await version::fetch_body(http, std::move(url), "Forge metadata: ", max_listing_bytes);
  co_return forge_versions(records::json::lossy_utf8(body), game_version);
}

runtime::Task<std::vector<LoaderVersion>> fetch_neoforge_versions(const http::HttpClient& http,
                                                                  std::string neoforge_maven,
                                                                  std::string game_version) {
  std::string url = neoforge_maven + std::string(kNeoForgeListing);
  const std::string body =
      co_await version::fetch_body(http, std::move(url), "NeoForge versions: ", max_listing_bytes);
  const auto listing = detail::decode_answer(body, records::parse_maven_versions, "NeoForge versions");
  co_return neoforge_versions(listing.versions, game_version);
}

}  // namespace orv::core::loader
