/*
 * Streams one answer into a string under the client's size limit; the head callback keeps the head
 * and stops at an error status, which is thrown once the stream has returned.
 */
#include "core/catalogue/fetch.hpp"

namespace orv::core::catalogue {

std::string fetch_body(const http::HttpClient& http, http::Request request) {
  request.url_shown = http::UrlShown::whole;
  const std::uint64_t limit = http.settings().max_body_bytes;
  std::string body;
  http::ResponseHead head;
  http::StreamHandler handler;
  handler.on_head = [&](const http::ResponseHead& h) {
    head = h;
    if (h.is_error()) return false;  // the status decides; the body is not read
    if (h.content_length().value_or(0) > limit) throw http::HttpError::too_large(h.url, http::UrlShown::whole);
    return true;
  };
  handler.on_chunk = [&](std::string_view chunk) {
    // The body never outgrows the limit, so the subtraction cannot wrap: with limit 10 and 8 bytes
    // held, a chunk of 3 is refused.
    if (chunk.size() > limit - body.size()) throw http::HttpError::too_large(head.url, http::UrlShown::whole);
    body.append(chunk);
    return true;
  };
  http.stream(request, handler);
  if (head.is_error()) throw http::HttpError::status_error(head.status, head.url, http::UrlShown::whole);
  return body;
}

}  // namespace orv::core::catalogue
