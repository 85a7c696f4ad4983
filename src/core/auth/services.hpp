#pragma once
// The Microsoft sign-in chain, one call per service: the identity platform's device code
// and token grants, Xbox Live user authentication, XSTS authorisation, the Minecraft
// services login, the entitlements check and the player profile.
//
// Every call is synchronous (run it on the blocking pool) and throws orv::Error whose
// text names the failing step and, at most, the service's own error code; no token,
// code or key is ever part of a text.

#include "core/http/client.hpp"
#include "core/http/endpoints.hpp"
#include "records/results.hpp"

#include <cstdint>
#include <string>
#include <variant>

namespace orv::core::auth {

inline constexpr std::string_view kScope = "XboxLive.signin offline_access";

// Step labels of the error texts.
inline constexpr std::string_view kMsaParseStep = "MSA token parse: ";
inline constexpr std::string_view kMsaErrorStep = "MSA Fehler: ";
inline constexpr std::string_view kRefreshStep = "Token refresh: ";
inline constexpr std::string_view kXblStep = "XBL auth: ";
inline constexpr std::string_view kXstsStep = "XSTS auth: ";
inline constexpr std::string_view kLoginStep = "MC login: ";
inline constexpr std::string_view kEntitlementsStep = "Entitlements: ";
inline constexpr std::string_view kProfileStep = "MC profile: ";

inline constexpr std::string_view kDeviceCodeExpired = "Device code expired";
inline constexpr std::string_view kDeclined = "Authorisierung vom Nutzer abgelehnt";
inline constexpr std::string_view kNotOwned = "Dieses Microsoft-Konto besitzt kein Minecraft";
inline constexpr std::string_view kNotConfigured = "Microsoft sign-in is not configured in this build";

struct MsaTokens {
  std::string access_token;
  std::string refresh_token;  // empty when the platform sent none
};

// The user has not finished signing in yet (or the platform asks to poll slower).
struct Pending {};

// What the player needs to sign in. The request's error text on failure.
records::DeviceCodeInfo request_device_code(const http::HttpClient& http, const http::Endpoints& endpoints);

// One poll of the token endpoint. Pending while the user has not finished; the tokens
// once they have. The ends of a sign-in that are not the user's doing throw
// "Device code expired", "Authorisierung vom Nutzer abgelehnt" or "MSA Fehler: <code>".
std::variant<Pending, MsaTokens> poll_device_token(const http::HttpClient& http, const http::Endpoints& endpoints,
                                                   const std::string& device_code);

// The refresh grant. Errors: "Token refresh: <cause>".
MsaTokens refresh_msa_tokens(const http::HttpClient& http, const http::Endpoints& endpoints,
                             const std::string& refresh_token);

struct GameLogin {
  std::string access_token;
  std::int64_t expires_in = 0;  // seconds
  std::string xuid;             // from the XSTS answer, else empty
};

// Xbox Live, XSTS and the Minecraft services login, from the identity platform's access
// token. Errors: "XBL auth: ", "XSTS auth: ", "MC login: " followed by the cause.
GameLogin log_in_to_game(const http::HttpClient& http, const http::Endpoints& endpoints,
                         const std::string& msa_access_token);

// Throws "Dieses Microsoft-Konto besitzt kein Minecraft" unless the entitlements hold the
// game; "Entitlements: <cause>" when they cannot be read.
void check_game_ownership(const http::HttpClient& http, const http::Endpoints& endpoints,
                          const std::string& game_token);

struct GameProfile {
  std::string id;  // 32 lower-case hex digits
  std::string name;
};

// Errors: "MC profile: <cause>"; an id that is not a UUID is refused.
GameProfile fetch_game_profile(const http::HttpClient& http, const http::Endpoints& endpoints,
                               const std::string& game_token);

}  // namespace orv::core::auth
