#pragma once
// The Modrinth catalogue client: a copy of the shared HTTP client and the API address.

#include "core/http/client.hpp"

#include <string>

namespace orv::core::modrinth {

class ModrinthClient {
 public:
  ModrinthClient(http::HttpClient http, std::string api) : http_(std::move(http)), api_(std::move(api)) {}

  const http::HttpClient& http() const { return http_; }
  const std::string& api() const { return api_; }

 private:
  http::HttpClient http_;
  std::string api_;
};

}  // namespace orv::core::modrinth
