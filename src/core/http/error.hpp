#pragma once
// The HTTP client's errors. Every text the client shows is worded here, once; an
// address in a text is shown without its query string or fragment, because signed
// download addresses carry secrets there.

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

class HttpError : public orv::Error {
 public:
  ErrorKind kind() const { return kind_; }
  // The answer's status for kind status; absent otherwise.
  std::optional<int> status() const { return status_; }
  bool is_timeout() const { return kind_ == ErrorKind::timeout; }

  // The one place the texts are made.
  static HttpError builder();
  static HttpError send(std::string_view url);
  static HttpError connect_timeout(std::string_view url);
  static HttpError body_timeout(std::string_view url);
  static HttpError redirect(std::string_view url);
  static HttpError status_error(int status, std::string_view url);
  static HttpError decode();
  static HttpError body(std::string_view url);
  static HttpError too_large(std::string_view url);

 private:
  HttpError(ErrorKind kind, const std::string& text, std::optional<int> status = std::nullopt)
      : orv::Error(text), kind_(kind), status_(status) {}

  ErrorKind kind_;
  std::optional<int> status_;
};

// `url` without its query string and fragment, and without any user name or password.
std::string display_url(std::string_view url);

// The standard reason phrase of a status code ("Not Found"), or empty when unknown.
std::string_view canonical_reason(int status);

}  // namespace orv::core::http
