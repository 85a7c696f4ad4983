#pragma once
// The HTTP client's errors. Every text the client shows is worded here, once. An
// address in a text is shown without its query string or fragment, because signed
// download addresses carry secrets there, unless the request says its address carries
// none (a catalogue query), which is then shown whole.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace orv::core::http {

enum class ErrorKind {
  builder,   // the request could not be built: bad address, scheme other than http(s)
  send,      // connecting or sending failed, or no answer arrived
  timeout,   // the connect time-out or the stall time-out ran out
  redirect,  // too many redirects, or a redirect to an address the client refuses
  status,    // error_for_status(): an answer with status 400 to 599
  decode,    // the body is not what the caller expected (JSON of the wrong shape)
  body,      // the body broke off after the answer's head arrived, or was too large to read whole
};

// How an error text shows a request's address. Both leave out a user name and password.
enum class UrlShown {
  without_query,  // without query string and fragment
  whole,          // with its query: for addresses that carry no secret
};

class HttpError : public orv::Error {
 public:
  ErrorKind kind() const { return kind_; }
  // The answer's status for kind status; absent otherwise.
  std::optional<int> status() const { return status_; }
  bool is_timeout() const { return kind_ == ErrorKind::timeout; }
  // For kind decode: what the reader found wrong, when it said; never part of the text.
  const std::string& cause() const { return cause_; }

  // The one place the texts are made.
  static HttpError builder();
  static HttpError send(std::string_view url, UrlShown shown = UrlShown::without_query);
  static HttpError connect_timeout(std::string_view url, UrlShown shown = UrlShown::without_query);
  static HttpError body_timeout(std::string_view url, UrlShown shown = UrlShown::without_query);
  static HttpError redirect(std::string_view url, UrlShown shown = UrlShown::without_query);
  static HttpError status_error(int status, std::string_view url, UrlShown shown = UrlShown::without_query);
  static HttpError decode(std::string cause = {});
  static HttpError body(std::string_view url, UrlShown shown = UrlShown::without_query);
  static HttpError too_large(std::string_view url, UrlShown shown = UrlShown::without_query);

 private:
  HttpError(ErrorKind kind, const std::string& text, std::optional<int> status = std::nullopt)
      : orv::Error(text), kind_(kind), status_(status) {}

  ErrorKind kind_;
  std::optional<int> status_;
  std::string cause_;
};

// `url` without any user name or password, and (unless shown whole) without its query
// string and fragment.
std::string display_url(std::string_view url, UrlShown shown = UrlShown::without_query);

// The standard reason phrase of a status code ("Not Found"), or empty when unknown.
std::string_view canonical_reason(int status);

}  // namespace orv::core::http
