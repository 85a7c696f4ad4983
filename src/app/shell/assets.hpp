#pragma once
// The embedded front-end: every file of the front-end build's output folder, compressed
// on its own with Brotli when the program is built, looked up by key ("/index.html",
// "/assets/index-1a2b3c4d.js") and decompressed afresh on every look-up.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::app::shell {

struct EmbeddedAsset {
  std::string_view key;                 // "/" + the file's path in the build output
  std::span<const unsigned char> data;  // one complete Brotli stream
};

// Sorted by key.
using AssetTable = std::span<const EmbeddedAsset>;

// The table the build's embedding step made for this program (one definition per
// executable: the launcher's front-end, or the test build's page).
AssetTable embedded_front_end();

// The whole decompressed stream, or nothing for a stream that fails, ends early or
// carries bytes after its end.
std::optional<std::string> decompress_brotli(std::span<const unsigned char> stream);

// "/" in front when missing, the path's parts joined with "/" (empty and "." parts dropped).
std::string asset_key(std::string_view path);

// The decompressed file under asset_key(path), or nothing (missing, or a bad stream).
std::optional<std::string> find_asset(AssetTable table, std::string_view path);

// "%41" becomes "A"; an escape that is not two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// The content type served for a file name: "text/html", "text/javascript", "text/css",
// and the common image, font and data types; "application/octet-stream" otherwise.
std::string_view mime_type(std::string_view name);

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The answer to a request of the window for `request_path` of the application scheme:
// the file itself, else the name + ".html", the name + "/index.html", "index.html";
// when not even the page exists, status 500 "asset not found: <name>" with
// Access-Control-Allow-Origin set to `origin`.
AssetResponse serve_asset(AssetTable table, std::string_view request_path, std::string_view origin);

}  // namespace orv::app::shell
