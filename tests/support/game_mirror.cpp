/*
 * Builds a complete set of game download files in memory, as a map from server path to body, and
 * can register them on a test server. Contents come from seeded generators, so the same plan and
 * origin give the same bytes and digests. The build order matters, because each document holds
 * digests of what it refers to: client, logging, libraries and assets come first, then the asset
 * index, the version file and finally the manifest. The path lists filled on the way let callers
 * count the payload and find where each file is installed.
 */
#include "support/game_mirror.hpp"

#include "support/test_http_server.hpp"
#include "support/zip_file.hpp"

#include <openssl/sha.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace orv::test {

namespace {

using nlohmann::json;

// Advances the caller's state as well as returning a value, so repeated calls on one variable give
// a stream of numbers.
std::uint64_t splitmix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Gives each name its own seed, so one file's bytes don't depend on which others are made or in
// what order. The arithmetic wraps, and the cast keeps the result the same whether char is signed
// or not.
std::uint64_t seed_of(std::uint64_t base, std::string_view name) {
  std::uint64_t h = base * 0x100000001b3ull;
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  return h;
}

// A natives jar: one library for the classifier's system, beside what the game's
// jars also hold (a manifest, a class file).
std::string natives_jar(const std::string& artifact, const std::string& classifier, std::uint64_t seed) {
  std::string file;
  // An artifact "lwjgl" becomes "lwjgl64.dll" for "natives-windows" and "liblwjgl.dylib" for
  // "natives-osx"; any other classifier gets "liblwjgl64.so".
  if (classifier.find("windows") != std::string::npos)
    file = artifact + "64.dll";
  else if (classifier.find("osx") != std::string::npos || classifier.find("macos") != std::string::npos)
    file = "lib" + artifact + ".dylib";
  else
    file = "lib" + artifact + "64.so";
  return make_zip({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                   {"META-INF/" + artifact + ".SF", "signature"},
                   {"org/native/Loader.class", made_bytes(seed ^ 1, 300)},
                   {file, made_bytes(seed, 4000)}});
}

}  // namespace

namespace {

// Two lowercase digits per byte, high half first, so byte 0x0a gives "0a" with its leading zero.
std::string hex(const unsigned char* raw, std::size_t n) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(2 * n, '0');
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = digits[raw[i] >> 4];
    out[2 * i + 1] = digits[raw[i] & 15];
  }
  return out;
}

}  // namespace

// Gives 40 hex characters. The mirror uses this digest both inside the JSON files and in the
// server paths.
std::string sha1_hex(std::string_view bytes) {
  unsigned char raw[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), raw);
  return hex(raw, SHA_DIGEST_LENGTH);
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char raw[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), raw);
  return hex(raw, SHA256_DIGEST_LENGTH);
}

std::string sha512_hex(std::string_view bytes) {
  unsigned char raw[SHA512_DIGEST_LENGTH];
  SHA512(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), raw);
  return hex(raw, SHA512_DIGEST_LENGTH);
}

// Fills eight bytes per draw, so a shorter result is a prefix of a longer one from the same seed.
// A size of 20 takes two full draws and four bytes of a third.
std::string made_bytes(std::uint64_t seed, std::size_t size) {
  std::string out(size, '\0');
  std::uint64_t state = seed;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t v = splitmix(state);
    std::memcpy(out.data() + i, &v, 8);
  }
  // The tail is 0 to 7 bytes; for a size divisible by 8 this copies nothing.
  std::uint64_t v = splitmix(state);
  std::memcpy(out.data() + i, &v, size - i);
  return out;
}

std::vector<std::size_t> asset_sizes(std::size_t n, std::size_t min_size, std::size_t max_size, std::uint64_t seed) {
  // Log-normal around 8 KiB with a wide spread, cut to the bounds.
  std::vector<std::size_t> sizes;
  sizes.reserve(n);
  std::uint64_t state = seed;
  for (std::size_t i = 0; i < n; ++i) {
    // Keeps 53 random bits, as many as a double holds exactly, and divides by 2 to the 53rd.
    // Adding the half keeps u1 above 0, where the logarithm below would be infinite.
    double u1 = (static_cast<double>(splitmix(state) >> 11) + 0.5) / 9007199254740992.0;
    double u2 = (static_cast<double>(splitmix(state) >> 11) + 0.5) / 9007199254740992.0;
    // The Box-Muller transform: two uniform numbers give one normally distributed one.
    double normal = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    // A normal value of 0 gives 8192 bytes, 1 about 54,800 and -1 about 1,200, which makes the
    // long tail of large files.
    double size = 8192.0 * std::exp(1.9 * normal);
    // clamp requires min_size to be no greater than max_size.
    sizes.push_back(std::clamp(static_cast<std::size_t>(size), min_size, max_size));
  }
  return sizes;
}

// Exact paths and the library prefix are tested first, because whatever is left counts as an asset
// object: "/ab/ab12" becomes "assets/objects/ab/ab12". The manifest has no case of its own, so it
// shouldn't be passed here.
std::string GameMirror::installed_path(const std::string& p) const {
  if (p == client_path) return "versions/" + version_id + "/" + version_id + ".jar";
  if (p.rfind("/libraries/", 0) == 0) return p.substr(1);
  if (p == index_path) return "assets/indexes/" + version["assetIndex"]["id"].get<std::string>() + ".json";
  if (p == version_path) return "versions/" + version_id + "/" + version_id + ".json";
  if (!logging_path.empty() && p == logging_path)
    return "assets/log_configs/" + version["logging"]["client"]["file"]["id"].get<std::string>();
  return "assets/objects" + p;
}

// Leaves out the manifest, version file, asset index and logging configuration. A path shared by
// several entries appears once, as build_mirror lists it only when first seen.
std::vector<std::string> GameMirror::payload_paths() const {
  std::vector<std::string> out{client_path};
  out.insert(out.end(), library_paths.begin(), library_paths.end());
  out.insert(out.end(), object_paths.begin(), object_paths.end());
  return out;
}

// Counts stored bodies, so assets with equal contents add their size once; at() throws if a listed
// path has been taken out of files.
std::size_t GameMirror::payload_bytes() const {
  std::size_t total = 0;
  for (const auto& p : payload_paths()) total += files.at(p).size();
  return total;
}

// Registers the whole map, so entries a test changes or adds in files before this call are served
// too.
void GameMirror::serve_on(TestHttpServer& server) const {
  for (const auto& [path, body] : files) server.on(path, Reply::bytes(body));
}

// The origin must not end in a slash, since every path appended to it starts with one. Missing
// fields that are read with at(), such as the version's id, throw.
GameMirror build_mirror(const std::string& origin, const MirrorPlan& plan) {
  GameMirror m;
  m.origin = origin;
  // Works on a copy, so the plan can be used again.
  json version = plan.version;
  m.version_id = version.at("id").get<std::string>();

  // Client jar.
  std::string client = plan.client_jar.empty() ? made_bytes(seed_of(plan.seed, "client"), plan.client_size)
                                               : plan.client_jar;
  m.client_path = "/v1/objects/" + sha1_hex(client) + "/client.jar";
  // Replaces the client entry alone; other downloads keep what the plan gave. Digest and size must
  // be taken before the body is moved into the map below.
  version["downloads"]["client"] = {{"sha1", sha1_hex(client)}, {"size", client.size()}, {"url", origin + m.client_path}};
  m.files[m.client_path] = std::move(client);

  // Logging configuration: a small log4j file of the version's name.
  if (plan.logging && version.contains("logging") && version["logging"].contains("client")) {
    // A reference into the version, so the edits below land in the served file. The id stays,
    // because installed_path() names the file by it.
    auto& file = version["logging"]["client"]["file"];
    std::string config = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Configuration status=\"WARN\"></Configuration>\n";
    m.logging_path = "/v1/objects/" + sha1_hex(config) + "/" + file.at("id").get<std::string>();
    file["sha1"] = sha1_hex(config);
    file["size"] = config.size();
    file["url"] = origin + m.logging_path;
    m.files[m.logging_path] = std::move(config);
  }

  // Libraries: every artifact and classifier entry gets made bytes (a real zip for
  // natives jars) at its own path.
  for (auto& lib : version["libraries"]) {
    // Libraries without downloads stay in the version unchanged and add no file.
    if (!lib.contains("downloads")) continue;
    std::string name = lib.value("name", "lib");
    auto first = name.find(':');
    // Takes the part between the first two colons: "org.lwjgl:lwjgl:2.9.4" has them at 9 and 15,
    // giving five characters, "lwjgl". A name without colons is used whole, since the unsigned
    // positions wrap round.
    std::string artifact = name.substr(first + 1, name.find(':', first + 1) - first - 1);
    // Stores a body and rewrites its entry together, so the digest and size in the version match
    // what is served.
    auto replace = [&](json& entry, const std::string& body) {
      std::string path = "/libraries/" + entry.at("path").get<std::string>();
      entry["sha1"] = sha1_hex(body);
      entry["size"] = body.size();
      entry["url"] = origin + path;
      // Must run before the body is stored, as its presence in files shows whether the path is
      // already listed.
      if (!m.files.count(path)) m.library_paths.push_back(path);
      m.files[path] = body;
    };
    auto& downloads = lib["downloads"];
    if (downloads.contains("artifact")) {
      auto& a = downloads["artifact"];
      std::size_t size = a.at("size").get<std::size_t>();
      if (plan.max_library_size) size = std::min(size, plan.max_library_size);
      replace(a, made_bytes(seed_of(plan.seed, a.at("path").get<std::string>()), size));
    }
    if (downloads.contains("classifiers")) {
      for (auto& [classifier, entry] : downloads["classifiers"].items()) {
        std::string path = entry.at("path").get<std::string>();
        // Only a classifier that starts with "natives-" gets a real zip; others get 1000 made
        // bytes.
        bool native = classifier.rfind("natives-", 0) == 0;
        replace(entry, native ? natives_jar(artifact, classifier, seed_of(plan.seed, path))
                              : made_bytes(seed_of(plan.seed, path), 1000));
      }
    }
  }

  // Asset objects and their index.
  json index = {{"objects", json::object()}};
  std::size_t total = 0;
  for (std::size_t i = 0; i < plan.assets.size(); ++i) {
    // The number is part of the seed name, so assets of the same size still differ in content.
    std::string body = made_bytes(seed_of(plan.seed, "asset" + std::to_string(i)), plan.assets[i]);
    std::string hash = sha1_hex(body);
    index["objects"]["minecraft/assets/object_" + std::to_string(i)] = {{"hash", hash}, {"size", body.size()}};
    std::string path = "/" + hash.substr(0, 2) + "/" + hash;
    // Equal bodies, such as two empty assets, share one path and are listed once, though each
    // keeps its own index entry and counts in the total.
    if (!m.files.count(path)) m.object_paths.push_back(path);
    total += body.size();
    m.files[path] = std::move(body);
  }
  // Edits here reach the index digest and size, but totalSize still sums the assets made above.
  if (plan.edit_index) plan.edit_index(index);
  std::string index_text = index.dump();
  // The plan's version must have an assetIndex object, because value() throws on a null.
  std::string index_id = version["assetIndex"].value("id", "mirror");
  m.index_path = "/v1/packages/" + sha1_hex(index_text) + "/" + index_id + ".json";
  version["assetIndex"] = {{"id", index_id},           {"sha1", sha1_hex(index_text)}, {"size", index_text.size()},
                           {"totalSize", total},       {"url", origin + m.index_path}};
  m.files[m.index_path] = std::move(index_text);

  // Runs after every address and digest is filled in, so an edit sees the final values and can
  // override them. Changing the id here doesn't alter version_id, which was read at the start and
  // names the path and the manifest entry.
  if (plan.edit_version) plan.edit_version(version);
  std::string version_text = version.dump();
  m.version_path = "/v1/packages/" + sha1_hex(version_text) + "/" + m.version_id + ".json";
  // Copied rather than moved, because the manifest below still hashes this text.
  m.files[m.version_path] = version_text;
  m.version = version;

  // Comes last because it holds the version file's address and digest. The second entry gives
  // readers another version to pass over; its address has no body in files.
  json manifest = {
      {"latest", {{"release", m.version_id}, {"snapshot", "26.3-snapshot-9"}}},
      {"versions",
       {{{"id", m.version_id},
         {"type", version.value("type", "release")},
         {"url", origin + m.version_path},
         {"time", "2017-09-18T08:39:46+00:00"},
         {"releaseTime", "2017-09-18T08:39:46+00:00"},
         {"sha1", sha1_hex(version_text)},
         {"complianceLevel", 0}},
        {{"id", "other"}, {"type", "snapshot"}, {"url", origin + "/v1/packages/none/other.json"},
         {"sha1", std::string(40, '0')}}}}};
  m.files[m.manifest_path] = manifest.dump(2);
  return m;
}

}  // namespace orv::test
