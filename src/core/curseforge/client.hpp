#pragma once
// The CurseForge catalogue client: a copy of the shared HTTP client and an optional API
// key. Without a key requests go to the key-less proxy, with one to the official API.

#include "core/http/client.hpp"
#include "core/http/endpoints.hpp"

#include <optional>
#include <string>

namespace orv::core::curseforge {

class CurseForgeClient {
 public:
  CurseForgeClient(http::HttpClient http, const http::Endpoints& endpoints,
                   std::optional<std::string> api_key)
      : http_(std::move(http)),
        base_(api_key ? endpoints.curseforge_api : endpoints.curseforge_proxy),
        api_key_(std::move(api_key)) {}

  const http::HttpClient& http() const { return http_; }
  const std::string& base() const { return base_; }
  const std::optional<std::string>& api_key() const { return api_key_; }

 private:
  http::HttpClient http_;
  std::string base_;
  std::optional<std::string> api_key_;
};

}  // namespace orv::core::curseforge
