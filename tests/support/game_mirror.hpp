#pragma once
// A game-version mirror made in memory for tests and benchmarks: a version manifest, one
// version file, its asset index, client jar, libraries (natives jars as real zips), asset
// objects and (when asked) logging configuration, every body made from a seed and every
// digest and size real. The version file is a real one with each payload replaced by
// made bytes.
//
//   GameMirror m = build_mirror(server.base_url(), {.version = real_1_12_2, .assets = sizes});
//   m.serve_on(server);
//   // endpoints: mojang_meta = mojang_assets = server.base_url()

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orv::test {

class TestHttpServer;

std::string sha1_hex(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);
std::string sha512_hex(std::string_view bytes);
// `size` bytes that depend only on `seed`, with no long runs (they do not compress).
std::string made_bytes(std::uint64_t seed, std::size_t size);

struct MirrorPlan {
  nlohmann::json version;  // a real version file; its id is kept
  std::size_t client_size = 64 * 1024;
  std::string client_jar = {};  // the client jar's bytes; empty: made bytes of client_size
  std::vector<std::size_t> assets;  // one object per size
  std::size_t max_library_size = 0;  // 0: each library keeps its real size
  bool logging = false;  // serve a logging configuration in place of the one the version names
  std::uint64_t seed = 1;
  // Applied before the digests are taken, so the files stay consistent.
  std::function<void(nlohmann::json& version)> edit_version{};
  std::function<void(nlohmann::json& index)> edit_index{};
};

struct GameMirror {
  std::string origin;  // "http://127.0.0.1:PORT": manifest host and asset-object root
  std::string version_id;
  std::map<std::string, std::string> files;  // path on the server -> body

  std::string manifest_path = "/mc/game/version_manifest_v2.json";
  std::string version_path;
  std::string index_path;
  std::string client_path;
  std::string logging_path;  // the logging configuration, when served
  std::vector<std::string> library_paths;  // every library file, natives jars too
  std::vector<std::string> object_paths;   // "/<prefix>/<hash>"
  nlohmann::json version;                  // the version file as served

  // Where a served file lands under a data directory ("libraries/...", "assets/...").
  std::string installed_path(const std::string& server_path) const;
  // Every file path of the version: client, libraries, objects.
  std::vector<std::string> payload_paths() const;
  std::size_t payload_bytes() const;

  void serve_on(TestHttpServer& server) const;
};

GameMirror build_mirror(const std::string& origin, const MirrorPlan& plan);

// Sizes of n asset objects between min_size and max_size, most of them small, with a
// long tail of large ones (like the game's sounds beside its many small textures).
std::vector<std::size_t> asset_sizes(std::size_t n, std::size_t min_size, std::size_t max_size, std::uint64_t seed);

}  // namespace orv::test
