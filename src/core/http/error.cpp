#include "core/http/error.hpp"

#include <fmt/format.h>

namespace orv::core::http {

namespace {

std::string for_url(std::string_view url, UrlShown shown) {
  return fmt::format(" for url ({})", display_url(url, shown));
}

}  // namespace

HttpError HttpError::builder() { return HttpError(ErrorKind::builder, "builder error"); }

HttpError HttpError::send(std::string_view url, UrlShown shown) {
  return HttpError(ErrorKind::send, "error sending request" + for_url(url, shown));
}

HttpError HttpError::connect_timeout(std::string_view url, UrlShown shown) {
  return HttpError(ErrorKind::timeout, "error sending request" + for_url(url, shown) + ": operation timed out");
}

HttpError HttpError::body_timeout(std::string_view url, UrlShown shown) {
  return HttpError(ErrorKind::timeout, "error reading response body" + for_url(url, shown) + ": operation timed out");
}

HttpError HttpError::redirect(std::string_view url, UrlShown shown) {
  return HttpError(ErrorKind::redirect, "error following redirect" + for_url(url, shown));
}

HttpError HttpError::status_error(int status, std::string_view url, UrlShown shown) {
  const char* side = status >= 500 ? "server" : "client";
  std::string_view reason = canonical_reason(status);
  std::string code = reason.empty() ? fmt::format("{:03}", status) : fmt::format("{:03} {}", status, reason);
  return HttpError(ErrorKind::status, fmt::format("HTTP status {} error ({}){}", side, code, for_url(url, shown)), status);
}

HttpError HttpError::decode(std::string cause) {
  HttpError e(ErrorKind::decode, "error decoding response body");
  e.cause_ = std::move(cause);
  return e;
}

HttpError HttpError::body(std::string_view url, UrlShown shown) {
  return HttpError(ErrorKind::body, "error reading response body" + for_url(url, shown));
}

HttpError HttpError::too_large(std::string_view url, UrlShown shown) {
  return HttpError(ErrorKind::body, "response body too large" + for_url(url, shown));
}

std::string display_url(std::string_view url, UrlShown shown) {
  if (shown == UrlShown::without_query) url = url.substr(0, url.find_first_of("?#"));
  // Drop "user:password@" from the authority.
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  const auto host_start = scheme_end + 3;
  const auto authority_end = url.find('/', host_start);
  const auto authority = url.substr(host_start, authority_end == std::string_view::npos ? url.npos
                                                                                        : authority_end - host_start);
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, host_start)) + std::string(url.substr(host_start + at + 1));
}

std::string_view canonical_reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return {};
  }
}

}  // namespace orv::core::http
