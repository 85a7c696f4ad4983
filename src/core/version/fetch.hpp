#pragma once
// The plain fetches of the version code: one GET read whole into memory, and files
// written whole through a temporary file.

#include "core/http/client.hpp"
#include "core/runtime/task.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::core::version {

// GET `url` on the blocking pool. Throws "HTTP error: ..." when it cannot be sent or the
// body breaks off, "Download failed: <label><status error>" for 400 to 599 (whose body is
// not read), and "Download failed: <label>answer larger than N bytes for url (..)" once the
// body passes `max_bytes` (without it, the client's max_body_bytes), before more of it is
// held.
runtime::Task<std::string> fetch_body(const http::HttpClient& http, std::string url, std::string_view label,
                                      std::optional<std::size_t> max_bytes = std::nullopt);

// fs::write_atomic with the error worded "IO error: ...", without waiting for the disk:
// the manifest copy is never read back, and a version file or index is checked by its
// SHA-1 before it is reused, so one torn by a crash is simply fetched again. Blocking.
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace orv::core::version
