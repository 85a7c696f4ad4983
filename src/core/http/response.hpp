#pragma once
// What a server answered: the head (status, headers, final address) and, for a
// buffered request, the whole body. A status of 400 to 599 is not an error by itself;
// error_for_status() makes it one.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/http/headers.hpp"

namespace orv::core::http {

struct ResponseHead {
  int status = 0;
  std::string reason;  // the reason text the server sent, possibly empty
  Headers headers;
  std::string url;     // the final address, after redirects

  bool is_success() const { return status >= 200 && status < 300; }
  bool is_client_error() const { return status >= 400 && status < 500; }
  bool is_server_error() const { return status >= 500 && status < 600; }
  bool is_error() const { return status >= 400 && status < 600; }

  // Content-Length, when the server sent a valid one.
  std::optional<std::uint64_t> content_length() const;
  // Content-Range, when the server sent a valid one.
  std::optional<ContentRange> content_range() const;

  // Throws HttpError (kind status) for a status of 400 to 599.
  void error_for_status() const;
};

struct Response : ResponseHead {
  std::string body;  // raw bytes

  // Throws HttpError (kind status) for 400 to 599, otherwise returns the response.
  const Response& error_for_status() const&;
  Response error_for_status() &&;

  // The body read as JSON; throws HttpError "error decoding response body" when it is not.
  nlohmann::json json() const;
};

[[noreturn]] void throw_decode_error();

// `parse` applied to the body's JSON; any failure of either becomes the decode error.
template <typename F>
auto decode_json(const Response& r, F&& parse) -> decltype(parse(r.json())) {
  const nlohmann::json j = r.json();
  try {
    return parse(j);
  } catch (const std::exception&) {
    throw_decode_error();
  }
}

}  // namespace orv::core::http
