/*
 * Runs the sign-in chain as blocking HTTP steps: a device code is issued and polled until it
 * yields platform tokens (or a refresh grant yields them), the access token is exchanged for a
 * game token, and that token opens the ownership and profile requests. Nothing is kept between
 * calls, so the caller carries the tokens from step to step. Requests go through call, which
 * labels failures with the step and returns a JSON object whose fields are then checked; only the
 * device-code poll reads error answers itself, because a pending sign-in arrives as one.
 */
#include "core/auth/services.hpp"

#include "base/error.hpp"
#include "base/log.hpp"
#include "core/http/error.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace orv::core::auth {

namespace {

using nlohmann::json;

constexpr std::string_view kLog = "orvik_core::auth";
// The services answer a few KiB; anything far larger is not one of their answers.
constexpr std::uint64_t kMaxAnswer = 1 << 20;

// The step labels already end in ": ", so the parts are simply joined; an empty step leaves the
// bare cause.
Error step_error(std::string_view step, std::string_view cause) { return Error(std::string(step) + std::string(cause)); }

// Error codes are short words ("invalid_grant", "NOT_FOUND", "Bad Request"); anything else
// a service put in their place is not repeated.
bool is_plain_code(std::string_view code) {
  return !code.empty() && code.size() <= 64 && std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':' || c == ' ';
  });
}

// The code of a service's error answer: Xbox's "XErr", else "error" or "errorType".
std::optional<std::string> error_code(const std::string& body) {
  // The false turns parse exceptions off: malformed text gives a discarded value, which is not an
  // object and so yields no code.
  json j = json::parse(body, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  // Signed and unsigned values are printed through their own type, so a large unsigned one does
  // not turn negative; {"XErr": 42} gives "XErr 42".
  if (auto it = j.find("XErr"); it != j.end() && it->is_number_integer())
    return "XErr " + (it->is_number_unsigned() ? std::to_string(it->get<std::uint64_t>())
                                               : std::to_string(it->get<std::int64_t>()));
  // A value that is not a plain code does not end the search: the next key is still tried.
  for (const char* key : {"error", "errorType"}) {
    auto it = j.find(key);
    if (it != j.end() && it->is_string() && is_plain_code(it->get_ref<const std::string&>()))
      return it->get<std::string>();
  }
  return std::nullopt;
}

// "HTTP status client error (401 Unauthorized) for url (...)", then ": <code>" when the
// answer names one.
std::string status_cause(const http::Response& r) {
  // call also lands here for answers that are neither success nor error; a 304, for example, gives
  // "unexpected HTTP status 304".
  std::string cause = r.is_error() ? std::string(http::HttpError::status_error(r.status, r.url).what())
                                   : "unexpected HTTP status " + std::to_string(r.status);
  if (auto code = error_code(r.body)) cause += ": " + *code;
  return cause;
}

// Relabels only what the client throws, such as a failed connection or an answer over kMaxAnswer.
// An error status comes back as a normal response, for the caller to judge.
http::Response send(const http::HttpClient& http, const http::Request& request, std::string_view step) {
  try {
    return http.send(request, kMaxAnswer);
  } catch (const std::exception& e) {
    throw step_error(step, e.what());
  }
}

// Arrays, bare values and malformed text all end in the decode error, so callers can look up keys
// without checking the type again.
json parse_body(const http::Response& r, std::string_view step) {
  json j = json::parse(r.body, nullptr, false);
  if (!j.is_object()) throw step_error(step, http::HttpError::decode().what());
  return j;
}

// Sends the request; the JSON object of a successful answer.
json call(const http::HttpClient& http, const http::Request& request, std::string_view step) {
  http::Response r = send(http, request, step);
  if (!r.is_success()) throw step_error(step, status_cause(r));
  return parse_body(r, step);
}

// Being noreturn, it lets the readers below use their iterator right after the check.
[[noreturn]] void missing(std::string_view step, std::string_view key) {
  throw step_error(step, "missing field `" + std::string(key) + "`");
}

// A text field that must be present and not empty.
std::string text(const json& j, std::string_view key, std::string_view step) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) missing(step, key);
  return it->get<std::string>();
}

// For optional fields: absent and wrongly typed both read as empty, so the caller cannot tell them
// apart.
std::string text_or_empty(const json& j, std::string_view key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Accepts 0 to max, both included. A fraction or a number sent as text counts as missing, while -1
// or max + 1 is invalid. Unsigned values are compared as unsigned, since one above the signed
// range would otherwise wrap to a negative number.
std::int64_t integer(const json& j, std::string_view key, std::string_view step, std::int64_t max) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) missing(step, key);
  if (it->is_number_unsigned() ? it->get<std::uint64_t>() > static_cast<std::uint64_t>(max)
                               : it->get<std::int64_t>() < 0 || it->get<std::int64_t>() > max)
    throw step_error(step, "invalid field `" + std::string(key) + "`");
  return it->get<std::int64_t>();
}

// Called while a request is being built, so a build without a client id fails before anything is
// sent. The reference points into endpoints.
const std::string& client_id(const http::Endpoints& endpoints) {
  if (endpoints.microsoft_client_id.empty()) throw Error(std::string(kNotConfigured));
  return endpoints.microsoft_client_id;
}

MsaTokens read_msa_tokens(const json& j, std::string_view step) {
  return MsaTokens{text(j, "access_token", step), text_or_empty(j, "refresh_token")};
}

struct XboxToken {
  std::string token;
  std::string user_hash;
  std::string xuid;
};

// {"Token": ..., "DisplayClaims": {"xui": [{"uhs": ..., "xid": ...}]}}
XboxToken read_xbox_token(const json& j, std::string_view step) {
  XboxToken out{text(j, "Token", step), {}, {}};
  const json* claim = nullptr;
  if (auto dc = j.find("DisplayClaims"); dc != j.end() && dc->is_object()) {
    if (auto xui = dc->find("xui"); xui != dc->end() && xui->is_array() && !xui->empty() && (*xui)[0].is_object())
      claim = &(*xui)[0];
  }
  // An answer without usable claims is reported as a missing uhs, the one claim that is required.
  if (claim == nullptr) missing(step, "uhs");
  out.user_hash = text(*claim, "uhs", step);
  // The Xbox user id travels into the game's command line: digits only.
  std::string xid = text_or_empty(*claim, "xid");
  // An unusable xid is dropped and leaves xuid empty; the sign-in itself goes on.
  if (!xid.empty() && xid.size() <= 20 && std::all_of(xid.begin(), xid.end(), [](char c) { return c >= '0' && c <= '9'; }))
    out.xuid = xid;
  return out;
}

http::Request json_post(std::string url, const json& body) {
  auto r = http::Request::json(http::Method::post, std::move(url), body);
  r.header("Accept", "application/json");
  return r;
}

http::Request bearer_get(std::string url, const std::string& token) {
  auto r = http::Request::get(std::move(url));
  r.header("Authorization", "Bearer " + token);
  r.header("Accept", "application/json");
  return r;
}

// Player names are what the game's command line carries: letters, digits and '_'.
bool is_player_name(std::string_view name) {
  return !name.empty() && name.size() <= 16 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

}  // namespace

// Passes an empty step throughout, so its errors carry the cause alone.
records::DeviceCodeInfo request_device_code(const http::HttpClient& http, const http::Endpoints& endpoints) {
  auto request = http::Request::form(endpoints.microsoft_login + "/devicecode",
                                     {{"client_id", client_id(endpoints)}, {"scope", std::string(kScope)}});
  request.header("Accept", "application/json");
  const json j = call(http, request, "");
  records::DeviceCodeInfo info;
  info.device_code = text(j, "device_code", "");
  info.user_code = text(j, "user_code", "");
  info.verification_uri = text(j, "verification_uri", "");
  // The bound is the largest 32-bit unsigned value, so the cast cannot lose digits.
  info.expires_in = static_cast<std::uint32_t>(integer(j, "expires_in", "", std::numeric_limits<std::uint32_t>::max()));
  // Only an absent interval falls back to 5 seconds, the default of RFC 8628; one that is present
  // but null or text is refused as missing.
  info.interval = j.contains("interval")
                      ? static_cast<std::uint32_t>(integer(j, "interval", "", std::numeric_limits<std::uint32_t>::max()))
                      : 5;
  info.message = text_or_empty(j, "message");
  // The front-end opens this address in the player's browser.
  if (!info.verification_uri.starts_with("https://")) throw Error("invalid field `verification_uri`");
  log::debug(kLog, "Device code issued; it expires in {} s", info.expires_in);
  return info;
}

std::variant<Pending, MsaTokens> poll_device_token(const http::HttpClient& http, const http::Endpoints& endpoints,
                                                   const std::string& device_code) {
  auto request = http::Request::form(endpoints.microsoft_login + "/token",
                                     {{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                                      {"client_id", client_id(endpoints)},
                                      {"device_code", device_code}});
  request.header("Accept", "application/json");
  http::Response r = send(http, request, kMsaErrorStep);
  // The platform reports an unfinished sign-in with an error status, so the code has to be read
  // before the answer can count as a failure. Going through call would throw on every early poll.
  if (!r.is_success()) {
    auto code = error_code(r.body);
    if (!code) throw step_error(kMsaErrorStep, status_cause(r));
    // Both codes mean that polling may go on; Pending does not say which one came.
    if (*code == "authorization_pending" || *code == "slow_down") return Pending{};
    if (*code == "expired_token") throw Error(std::string(kDeviceCodeExpired));
    if (*code == "authorization_declined") throw Error(std::string(kDeclined));
    throw step_error(kMsaErrorStep, *code);
  }
  return read_msa_tokens(parse_body(r, kMsaParseStep), kMsaParseStep);
}

// An empty refresh_token in the result means the answer brought none; it says nothing about the
// token that was sent.
MsaTokens refresh_msa_tokens(const http::HttpClient& http, const http::Endpoints& endpoints,
                             const std::string& refresh_token) {
  auto request = http::Request::form(endpoints.microsoft_login + "/token", {{"grant_type", "refresh_token"},
                                                                            {"client_id", client_id(endpoints)},
                                                                            {"refresh_token", refresh_token},
                                                                            {"scope", std::string(kScope)}});
  request.header("Accept", "application/json");
  return read_msa_tokens(call(http, request, kRefreshStep), kRefreshStep);
}

// Three exchanges that must run in this order, as each request carries the token of the answer
// before it. The first failure throws under its own step label and the later services are not
// asked.
GameLogin log_in_to_game(const http::HttpClient& http, const http::Endpoints& endpoints,
                         const std::string& msa_access_token) {
  const json xbl_body = {{"Properties",
                          {{"AuthMethod", "RPS"}, {"SiteName", "user.auth.xboxlive.com"}, {"RpsTicket", "d=" + msa_access_token}}},
                         {"RelyingParty", "http://auth.xboxlive.com"},
                         {"TokenType", "JWT"}};
  const XboxToken xbl =
      read_xbox_token(call(http, json_post(endpoints.xbox_user_auth + "/user/authenticate", xbl_body), kXblStep), kXblStep);

  // json::array spells out the one-element list, so it does not depend on how the library
  // interprets nested braces.
  const json xsts_body = {{"Properties", {{"SandboxId", "RETAIL"}, {"UserTokens", json::array({xbl.token})}}},
                          {"RelyingParty", "rp://api.minecraftservices.com/"},
                          {"TokenType", "JWT"}};
  const XboxToken xsts =
      read_xbox_token(call(http, json_post(endpoints.xsts_auth + "/xsts/authorize", xsts_body), kXstsStep), kXstsStep);

  // Hash and token must come from the same XSTS answer; hash "12" and token "ab" give "XBL3.0
  // x=12;ab".
  const json login_body = {{"identityToken", "XBL3.0 x=" + xsts.user_hash + ";" + xsts.token}};
  const json login =
      call(http, json_post(endpoints.minecraft_services + "/authentication/login_with_xbox", login_body), kLoginStep);
  GameLogin out;
  out.access_token = text(login, "access_token", kLoginStep);
  out.expires_in = integer(login, "expires_in", kLoginStep, std::numeric_limits<std::int32_t>::max());
  out.xuid = xsts.xuid;
  log::debug(kLog, "Xbox Live, XSTS and game login done; the game token lasts {} s", out.expires_in);
  return out;
}

// Keeps two outcomes apart: a list without either product name, even an empty one, means the game
// is not owned, while an answer without a list is an Entitlements error. Entries that are not
// objects or have no name are passed over.
void check_game_ownership(const http::HttpClient& http, const http::Endpoints& endpoints,
                          const std::string& game_token) {
  const json j = call(http, bearer_get(endpoints.minecraft_services + "/entitlements/mcstore", game_token),
                      kEntitlementsStep);
  auto items = j.find("items");
  if (items == j.end() || !items->is_array()) missing(kEntitlementsStep, "items");
  for (const auto& item : *items) {
    if (!item.is_object()) continue;
    std::string name = text_or_empty(item, "name");
    if (name == "product_minecraft" || name == "game_minecraft") return;
  }
  throw Error(std::string(kNotOwned));
}

GameProfile fetch_game_profile(const http::HttpClient& http, const http::Endpoints& endpoints,
                               const std::string& game_token) {
  const json j = call(http, bearer_get(endpoints.minecraft_services + "/minecraft/profile", game_token), kProfileStep);
  // Parsing and writing the id again gives the same 32-digit form whether or not the service sent
  // hyphens.
  auto id = records::Uuid::parse(text(j, "id", kProfileStep));
  if (!id) throw step_error(kProfileStep, "invalid field `id`");
  GameProfile profile{id->to_hex(), text(j, "name", kProfileStep)};
  if (!is_player_name(profile.name)) throw step_error(kProfileStep, "invalid field `name`");
  return profile;
}

}  // namespace orv::core::auth
