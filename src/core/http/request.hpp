#pragma once
// One HTTP request as the client sends it: method, address, extra header fields and
// an optional body. The client adds its user agent and "Accept: */*" on its own.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/http/error.hpp"
#include "core/http/headers.hpp"

namespace orv::core::http {

enum class Method { get, head, post, put, patch, del };

std::string_view method_name(Method m);  // "GET", "HEAD", ...

using FormPairs = std::vector<std::pair<std::string, std::string>>;

struct Request {
  Method method = Method::get;
  std::string url;
  Headers headers;
  std::optional<std::string> body;
  // Size of the transfer's receive buffer, and so the largest body chunk a stream
  // handler gets at once; 0 keeps the library's default (16 KiB).
  std::size_t receive_buffer = 0;
  // Only https, for the request and every redirect it follows: a redirect to http fails
  // as a refused redirect.
  bool https_only = false;
  // How the client's error texts show this request's address: without its query unless
  // the address carries no secret.
  UrlShown url_shown = UrlShown::without_query;

  static Request get(std::string url);
  static Request head(std::string url);
  // A POST (or another method) with a JSON body and "Content-Type: application/json".
  static Request json(Method method, std::string url, const nlohmann::json& body);
  // A POST with an application/x-www-form-urlencoded body.
  static Request form(std::string url, const FormPairs& pairs);

  Request& header(std::string name, std::string value) &;
  Request header(std::string name, std::string value) &&;
  // Adds "Range: bytes=OFFSET-", an open range from `offset`.
  Request& range_from(std::uint64_t offset) &;
  Request range_from(std::uint64_t offset) &&;
};

// application/x-www-form-urlencoded as the WHATWG URL standard writes it (a blank is "+").
std::string form_encode(const FormPairs& pairs);
// `url` with the pairs appended as its query ("?" or "&" as needed); no pairs, no change.
std::string with_query(std::string url, const FormPairs& pairs);
// Outside text as exactly one path segment: everything but letters, digits and "-._~"
// percent-encoded, and "." or ".." encoded whole, so it can neither add a segment, start
// a query nor climb to a parent.
std::string path_segment(std::string_view text);

}  // namespace orv::core::http
