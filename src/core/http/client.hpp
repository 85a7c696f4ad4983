#pragma once
// The one HTTP client of the process.
//
// HttpClient is a cheap, copyable handle: every copy shares one pool of reusable
// transfer handles, the settings, and the caches of name lookups and TLS sessions.
// It is safe to use from any number of threads at once; a call takes a handle from
// the pool for its whole transfer (so each handle, with the connections it keeps
// alive, is used by one thread at a time) and returns it afterwards.
//
// Every call is synchronous. Behaviour on every request: the user agent of the
// settings, "Accept: */*" unless the request sets its own, HTTP/1.1 only, server
// certificates verified (against the system's authorities and the settings' extra CA
// file), up to 10 redirects followed (http and https, or https alone when the request
// asks), idle connections reused for 90 s, a connect time-out and a stall time-out but
// no limit on the total time of a transfer that keeps moving.
//
// Failures are thrown as HttpError (core/http/error.hpp). An answer with status 400 to
// 599 is returned like any other; call error_for_status() on it to turn it into an
// error.
//
//   HttpClient http;  // default settings
//   auto versions = http.send(Request::get(url)).error_for_status().json();
//
// Streaming (for downloads): the handler first gets the head of the final answer
// (status, headers, final address), then each body chunk as it arrives; either may
// return false to stop the transfer, which then ends without an error, and an
// exception thrown by either ends the transfer and leaves stream() unchanged.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "core/http/request.hpp"
#include "core/http/response.hpp"
#include "core/http/settings.hpp"

namespace orv::core::http {

struct StreamHandler {
  std::function<bool(const ResponseHead&)> on_head;  // optional
  std::function<bool(std::string_view chunk)> on_chunk;  // optional
  // Optional: called again and again while the transfer runs, at least about once a
  // second even while nothing moves; an exception it throws ends the transfer.
  std::function<void()> on_tick;
};

struct StreamResult {
  ResponseHead head;          // empty (status 0) only when the transfer stopped before a head
  std::uint64_t body_bytes = 0;  // body bytes handed to on_chunk
  bool stopped = false;       // a handler returned false
};

class HttpClient {
 public:
  // Throws HttpError (kind builder) when the client cannot be set up.
  explicit HttpClient(ClientSettings settings = {});

  const ClientSettings& settings() const;

  // Sends the request and reads the whole answer into memory; a body larger than the
  // settings' max_body_bytes fails (kind body) before it is held.
  Response send(const Request& request) const;
  Response get(std::string url) const { return send(Request::get(std::move(url))); }
  // The same, for answers of a known small size: a body longer than `max_body` bytes
  // (or announced so by Content-Length) ends the transfer with HttpError (kind body)
  // "response body too large for url (...)".
  Response send(const Request& request, std::uint64_t max_body) const;

  // Sends the request and hands the answer to `handler` as it arrives.
  StreamResult stream(const Request& request, const StreamHandler& handler) const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace orv::core::http
