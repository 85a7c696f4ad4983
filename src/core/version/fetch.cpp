#include "core/version/fetch.hpp"

#include "base/fs.hpp"
#include "core/http/error.hpp"
#include "core/runtime/blocking.hpp"
#include "core/version/errors.hpp"

namespace orv::core::version {

runtime::Task<std::string> fetch_body(const http::HttpClient& http, std::string url, std::string_view label) {
  http::Response response = co_await runtime::spawn_blocking([&] {
    try {
      return http.get(url);
    } catch (const std::exception& e) {
      throw Error(std::string("HTTP error: ") + e.what());
    }
  });
  if (response.is_error()) {
    try {
      response.error_for_status();
    } catch (const http::HttpError& e) {
      throw download_failed(std::string(label) + e.what());
    }
  }
  co_return std::move(response.body);
}

void write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  try {
    fs::write_atomic(path, bytes, std::filesystem::perms(0644), fs::Flush::skip);
  } catch (const Error& e) {
    throw Error(std::string("IO error: ") + e.what());
  }
}

}  // namespace orv::core::version
