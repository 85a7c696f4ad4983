/*
 * Collects the body of a GET in memory on the blocking pool, and rewords the errors of an atomic
 * file write. While the answer streams in, the handlers record the head, the bytes and whether the
 * limit was passed, and end the stream early on an error status or an oversized body. The
 * coroutine turns that record into the error the caller sees once the pool work is done.
 */
#include "core/version/fetch.hpp"

#include "base/fs.hpp"
#include "core/http/error.hpp"
#include "core/runtime/blocking.hpp"
#include "core/version/errors.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

namespace orv::core::version {

namespace {

// The most memory a Content-Length alone makes fetch_body set aside before bytes arrive.
constexpr std::uint64_t kMaxReserve = 64 * 1024 * 1024;

}  // namespace

// `http` is held by reference and `label` as a view, so what they refer to must outlive the task.
runtime::Task<std::string> fetch_body(const http::HttpClient& http, std::string url, std::string_view label,
                                      std::optional<std::size_t> limit) {
  const std::size_t max_bytes =
      limit.value_or(static_cast<std::size_t>(std::min<std::uint64_t>(http.settings().max_body_bytes, SIZE_MAX)));
  struct Answer {
    http::ResponseHead head;
    std::string body;
    bool too_large = false;
  };
  Answer answer = co_await runtime::spawn_blocking([&] {
    Answer a;
    http::StreamHandler handler;
    handler.on_head = [&](const http::ResponseHead& head) {
      a.head = head;
      if (head.is_error()) return false;
      if (auto length = head.content_length()) {
        // The assignment yields true, so the handler returns false, which ends the stream with the
        // flag set.
        if (*length > max_bytes) return !(a.too_large = true);
        a.body.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*length, kMaxReserve)));
      }
      return true;
    };
    handler.on_chunk = [&](std::string_view chunk) {
      // The body held never exceeds max_bytes, so the subtraction cannot wrap: with a limit of 10
      // and 8 bytes held, a chunk of 3 is refused whole while one of 2 still fits.
      if (chunk.size() > max_bytes - a.body.size()) return !(a.too_large = true);
      a.body.append(chunk);
      return true;
    };
    try {
      http.stream(http::Request::get(url), handler);
    } catch (const std::exception& e) {
      throw Error(std::string("HTTP error: ") + e.what());
    }
    return a;
  });
  if (answer.head.is_error()) {
    try {
      answer.head.error_for_status();
    } catch (const http::HttpError& e) {
      throw download_failed(std::string(label) + e.what());
    }
  }
  if (answer.too_large)
    throw download_failed(fmt::format("{}answer larger than {} bytes for url ({})", label, max_bytes,
                                      http::display_url(url)));
  co_return std::move(answer.body);
}

void write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  try {
    fs::write_atomic(path, bytes, std::filesystem::perms(0644), fs::Flush::skip);
  } catch (const Error& e) {
    throw Error(std::string("IO error: ") + e.what());
  }
}

}  // namespace orv::core::version
