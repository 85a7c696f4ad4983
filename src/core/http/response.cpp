/*
 * Turns the raw parts of an answer into checked values or exceptions: an error status or an
 * unreadable body becomes an HttpError, while an unusable Content-Length reads the same as an
 * absent one.
 */
#include "core/http/response.hpp"

#include <charconv>

#include "core/http/error.hpp"

namespace orv::core::http {

std::optional<std::uint64_t> ResponseHead::content_length() const {
  const auto v = headers.get("Content-Length");
  if (!v || v->empty()) return std::nullopt;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
  // from_chars stops at the first character that is no digit, so "12a" leaves `end` short of the
  // text's end and counts as no length. A number too large for 64 bits sets `ec`.
  if (ec != std::errc{} || end != v->data() + v->size()) return std::nullopt;
  return n;
}

std::optional<ContentRange> ResponseHead::content_range() const {
  const auto v = headers.get("Content-Range");
  return v ? parse_content_range(*v) : std::nullopt;
}

void ResponseHead::error_for_status() const {
  if (is_error()) throw HttpError::status_error(status, url);
}

const Response& Response::error_for_status() const& {
  ResponseHead::error_for_status();
  return *this;
}

Response Response::error_for_status() && {
  ResponseHead::error_for_status();
  return std::move(*this);
}

nlohmann::json Response::json() const {
  try {
    return nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception&) {
    throw HttpError::decode();
  }
}

void throw_decode_error() { throw HttpError::decode(); }

}  // namespace orv::core::http
