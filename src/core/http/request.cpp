#include "core/http/request.hpp"

#include <fmt/format.h>

namespace orv::core::http {

namespace {

bool form_safe(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
         c == '.' || c == '_';
}

void percent_escape(std::string& out, unsigned char c) {
  static constexpr char hex[] = "0123456789ABCDEF";
  out += '%';
  out += hex[c >> 4];
  out += hex[c & 0xF];
}

void form_escape(std::string& out, std::string_view s) {
  for (unsigned char c : s) {
    if (form_safe(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      percent_escape(out, c);
    }
  }
}

bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string_view method_name(Method m) {
  switch (m) {
    case Method::get: return "GET";
    case Method::head: return "HEAD";
    case Method::post: return "POST";
    case Method::put: return "PUT";
    case Method::patch: return "PATCH";
    case Method::del: return "DELETE";
  }
  return "GET";
}

Request Request::get(std::string url) { return Request{Method::get, std::move(url), {}, std::nullopt}; }

Request Request::head(std::string url) { return Request{Method::head, std::move(url), {}, std::nullopt}; }

Request Request::json(Method method, std::string url, const nlohmann::json& body) {
  Request r{method, std::move(url), {}, body.dump()};
  r.headers.set("Content-Type", "application/json");
  return r;
}

Request Request::form(std::string url, const FormPairs& pairs) {
  Request r{Method::post, std::move(url), {}, form_encode(pairs)};
  r.headers.set("Content-Type", "application/x-www-form-urlencoded");
  return r;
}

Request& Request::header(std::string name, std::string value) & {
  headers.set(std::move(name), std::move(value));
  return *this;
}

Request Request::header(std::string name, std::string value) && {
  return std::move(header(std::move(name), std::move(value)));
}

Request& Request::range_from(std::uint64_t offset) & { return header("Range", fmt::format("bytes={}-", offset)); }

Request Request::range_from(std::uint64_t offset) && { return std::move(range_from(offset)); }

std::string form_encode(const FormPairs& pairs) {
  std::string out;
  for (const auto& [k, v] : pairs) {
    if (!out.empty()) out += '&';
    form_escape(out, k);
    out += '=';
    form_escape(out, v);
  }
  return out;
}

std::string with_query(std::string url, const FormPairs& pairs) {
  if (pairs.empty()) return url;
  const auto hash = url.find('#');
  std::string fragment;
  if (hash != std::string::npos) {
    fragment = url.substr(hash);
    url.resize(hash);
  }
  const auto q = url.find('?');
  if (q == std::string::npos) {
    url += '?';
  } else if (q + 1 != url.size() && url.back() != '&') {
    url += '&';
  }
  return url + form_encode(pairs) + fragment;
}

std::string path_segment(std::string_view text) {
  std::string out;
  if (text == "." || text == "..") {
    for (unsigned char c : text) percent_escape(out, c);
    return out;
  }
  for (unsigned char c : text) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      percent_escape(out, c);
    }
  }
  return out;
}

}  // namespace orv::core::http
