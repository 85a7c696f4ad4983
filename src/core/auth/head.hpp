#pragma once
// Player heads: the 64-pixel face image of a game account, as a data address the
// front-end can show directly.

#include "core/http/client.hpp"
#include "core/http/endpoints.hpp"

#include <string>
#include <string_view>

namespace orv::core::auth {

inline constexpr std::string_view kInvalidUuid = "Invalid player UUID";

// "data:image/png;base64," and the head image of `uuid` (32 hex digits, with or without
// hyphens; anything else is refused with "Invalid player UUID" before any request).
// Synchronous. Errors: the request's error text; "Player head is not a PNG image".
std::string fetch_player_head(const http::HttpClient& http, const http::Endpoints& endpoints, std::string_view uuid);

}  // namespace orv::core::auth
