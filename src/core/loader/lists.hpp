#pragma once
// Which versions of a mod loader exist for one game version, asked of the loader's
// service on every call (nothing is cached). The game version goes into an address only
// as one percent-encoded path segment.
//
// Errors, as the player reads them:
//   "HTTP error: <client text>"  the address does not parse, the request cannot be sent,
//                                or the body breaks off
//   "Download failed: <prefix><status error>"  status 400 to 599 (its body is not read)
//   "HTTP error: error decoding response body"  JSON of the wrong shape (the reader's
//                                positioned text goes to the log)
// with the prefixes "loader versions: " (Fabric, Quilt), "Forge metadata: " and
// "NeoForge versions: ". An answer larger than max_listing_bytes is refused with the
// prefix as well.

#include "core/http/client.hpp"
#include "core/runtime/task.hpp"
#include "records/loader.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace orv::core::loader {

inline constexpr std::size_t max_listing_bytes = 16 * 1024 * 1024;

// GET <meta_base>/versions/loader/<game>: the "loader" of every element, in the answer's
// order; a missing "stable" reads as true. `meta_base` is the Fabric ("/v2") or Quilt
// ("/v3") meta base of the endpoints.
runtime::Task<std::vector<records::LoaderVersion>> fetch_loader_versions(const http::HttpClient& http,
                                                                         std::string meta_base,
                                                                         std::string game_version);

// GET <forge_maven>/net/minecraftforge/forge/maven-metadata.xml, read as text (not as
// XML): every "<game>-<build>" version, newest first by the numbers of its build (up to
// its last "-"), equal ones in file order. Stable when the build has no "-" or ends in
// "-<game>" (1.7.10-10.13.4.1614-1.7.10).
runtime::Task<std::vector<records::LoaderVersion>> fetch_forge_versions(const http::HttpClient& http,
                                                                        std::string forge_maven,
                                                                        std::string game_version);

// GET <neoforge_maven>/api/maven/versions/releases/net/neoforged/neoforge: the versions
// that begin with neoforge_prefix(game), last listed first; stable when without "-".
runtime::Task<std::vector<records::LoaderVersion>> fetch_neoforge_versions(const http::HttpClient& http,
                                                                           std::string neoforge_maven,
                                                                           std::string game_version);

// The start of the NeoForge versions built for a game version: "1.N" gives "N.0.", "1.N.M"
// gives "N.M."; any other form loses a leading "1." and gains a "." ("20.4" -> "20.4.").
std::string neoforge_prefix(std::string_view game_version);

}  // namespace orv::core::loader
