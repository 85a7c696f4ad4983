#pragma once
// How the catalogue clients ask their services: one request, read whole on the blocking
// pool and parsed into a record, and the same in front of a cache.
//
//   auto project = co_await cached_fetch(projects, id, http, http::Request::get(url));
//
// Failures are HttpError, and their texts show the address whole with its query (a
// catalogue address carries no secret):
//   no answer         "error sending request for url (<address>)"
//   status 400 to 599 "HTTP status client error (404 Not Found) for url (<address>)",
//                     "HTTP status server error (...)"; the body is not read
//   unreadable body   "error decoding response body"; the reader's text is its cause()
// Keys the record does not know are skipped (the records' own rule). Only successes are
// stored; two calls that miss at once both ask, and the later store stays.

#include "base/error.hpp"
#include "core/cache/ttl_cache.hpp"
#include "core/http/client.hpp"
#include "core/http/error.hpp"
#include "core/http/request.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/task.hpp"
#include "records/json/codec.hpp"

#include <string>
#include <utility>

namespace orv::core::catalogue {

// Sends `request` (its address shown whole in errors) and gives the whole body of an
// answer below 400; the client's max_body_bytes bounds it. Blocking.
std::string fetch_body(const http::HttpClient& http, http::Request request);

// `body` read as one R; any reader failure is the decode error, the reader's text its cause.
template <class R>
R decode_body(std::string_view body) {
  try {
    return records::json::parse_text<R>(body);
  } catch (const orv::Error& e) {
    throw http::HttpError::decode(e.what());
  }
}

template <class R>
runtime::Task<R> fetch_record(const http::HttpClient& http, http::Request request) {
  auto job = [&http, &request] { return decode_body<R>(fetch_body(http, std::move(request))); };
  co_return co_await runtime::spawn_blocking(job);
}

// A copy of the live entry under `key`; otherwise fetch_record, stored under `key` once
// it has succeeded.
template <class R>
runtime::Task<R> cached_fetch(cache::TtlCache<R>& cache, std::string key, const http::HttpClient& http,
                              http::Request request) {
  if (auto hit = cache.get(key)) co_return std::move(*hit);
  R record = co_await fetch_record<R>(http, std::move(request));
  cache.put(std::move(key), record);
  co_return record;
}

}  // namespace orv::core::catalogue
