/*
 * Answers a page request from an in-memory table of compressed files. serve_asset turns the
 * request path into a file name and tries several candidates; find_asset normalises each one to a
 * table key, searches by bisection and unpacks the match. Nothing is cached or shared between
 * calls, so the functions depend on their arguments alone.
 */
#include "app/shell/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace orv::app::shell {

namespace {

struct DecoderFree {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

// Returns 0 to 15, or -1 for a character that is no hex digit; percent_decode relies on the
// negative value to leave a bad escape alone.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Cuts the folders off first, so a dot in a folder name does not count: "v1.2/readme" has no
// extension, while "a.tar.gz" gives "gz".
std::string_view extension(std::string_view name) {
  auto slash = name.rfind('/');
  auto base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  auto dot = base.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : base.substr(dot + 1);
}

}  // namespace

// Unpacks through a fixed buffer. The input pointer and count carry over from round to round while
// the output side starts afresh, so 10000 bytes of output arrive as 4096, 4096 and 1808.
std::optional<std::string> decompress_brotli(std::span<const unsigned char> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderFree> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return std::nullopt;
  std::string out;
  out.reserve(stream.size());
  const std::uint8_t* next_in = stream.data();
  std::size_t available_in = stream.size();
  std::array<std::uint8_t, 4096> buffer;
  for (;;) {
    std::uint8_t* next_out = buffer.data();
    std::size_t available_out = buffer.size();
    auto result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out,
                                                nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // The decoder stops at the end of its stream, so leftover input means the data is not
      // exactly one stream.
      if (available_in != 0) return std::nullopt;
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // An error, or the input ran out before the stream's end.
    return std::nullopt;
  }
}

// For example "a//./b/" becomes "/a/b", and an empty path becomes "/". A ".." part is not
// resolved; it stays in the key as plain text.
std::string asset_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    auto part = path.substr(start, end - start);
    if (!part.empty() && part != ".") {
      key += '/';
      key += part;
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

std::optional<std::string> find_asset(AssetTable table, std::string_view path) {
  std::string key = asset_key(path);
  // The search gives the first key that is not less than the wanted one, which may be a different
  // key, hence the equality test after it. It needs the table in the byte order of string_view's
  // comparison.
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [](const EmbeddedAsset& a, const std::string& k) { return a.key < k; });
  if (it == table.end() || it->key != key) return std::nullopt;
  return decompress_brotli(it->data);
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so the tail of "a%4" is copied as it stands. Decoded
    // output is not read again: "%2541" yields "%41".
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string_view mime_type(std::string_view name) {
  struct Entry {
    std::string_view ext;
    std::string_view type;
  };
  static constexpr std::array<Entry, 18> types{{
      {"html", "text/html"},       {"htm", "text/html"},         {"js", "text/javascript"},
      {"mjs", "text/javascript"},  {"css", "text/css"},          {"json", "application/json"},
      {"map", "application/json"}, {"svg", "image/svg+xml"},     {"png", "image/png"},
      {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
      {"webp", "image/webp"},      {"ico", "image/x-icon"},      {"woff", "font/woff"},
      {"woff2", "font/woff2"},     {"ttf", "font/ttf"},          {"wasm", "application/wasm"},
  }};
  std::string ext(extension(name));
  // Lower-casing makes "LOGO.PNG" match "png". A name without a dot has an empty extension,
  // matches no entry and gets the fallback type.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& e : types) {
    if (e.ext == ext) return e.type;
  }
  if (ext == "txt") return "text/plain";
  return "application/octet-stream";
}

AssetResponse serve_asset(AssetTable table, std::string_view request_path, std::string_view origin) {
  std::string_view path = request_path;
  // One trailing slash goes before decoding, so "/docs/" asks for "docs" and "/" leaves an empty
  // name, which stands for the start page.
  if (ends_with(path, "/")) path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  std::string name = decoded.empty() ? "index.html" : (decoded[0] == '/' ? decoded.substr(1) : decoded);
  if (name.empty()) name = "index.html";

  const std::string candidates[] = {name, name + ".html", name + "/index.html", "index.html"};
  for (const auto& candidate : candidates) {
    auto body = find_asset(table, candidate);
    // A file whose stream cannot be unpacked counts as absent too, and the next candidate is
    // tried.
    if (!body) continue;
    AssetResponse response;
    // The type follows the candidate that was found, not the request: "/about" answered from
    // "about.html" is sent as "text/html".
    response.content_type = std::string(ends_with(candidate, ".html") ? "text/html" : mime_type(candidate));
    response.body = std::move(*body);
    return response;
  }
  AssetResponse missing;
  missing.status = 500;
  missing.content_type = "text/plain";
  missing.body = "asset not found: " + name;
  missing.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  return missing;
}

}  // namespace orv::app::shell
