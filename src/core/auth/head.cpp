/*
 * Turns a player UUID into a base64 data address of the face image, refusing a malformed id before
 * the request and a non-PNG body after it.
 */
#include "core/auth/head.hpp"

#include "base/base64.hpp"
#include "base/error.hpp"
#include "records/json/write.hpp"

namespace orv::core::auth {

namespace {

// A face of 64 pixels is a few KiB.
constexpr std::uint64_t kMaxImage = 1 << 20;
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

}  // namespace

std::string fetch_player_head(const http::HttpClient& http, const http::Endpoints& endpoints, std::string_view uuid) {
  auto id = records::Uuid::parse(uuid);
  if (!id) throw Error(std::string(kInvalidUuid));
  // to_hex gives one spelling for hyphenated and plain ids, so the caller's raw text never enters
  // the path.
  auto response = http.send(http::Request::get(endpoints.player_heads + "/avatar/" + id->to_hex() + "/64"), kMaxImage)
                      .error_for_status();
  if (!response.body.starts_with(kPngSignature)) throw Error("Player head is not a PNG image");
  return "data:image/png;base64," + base64::encode_standard(response.body);
}

}  // namespace orv::core::auth
