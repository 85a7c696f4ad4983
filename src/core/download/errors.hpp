#pragma once
// The error texts of the download engine; each is an orv::Error whose text the player
// reads (and the reason of a failed file).

#include "base/error.hpp"
#include "base/os_error.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace orv::core::download {

inline Error download_failed(std::string_view text) { return Error("Download failed: " + std::string(text)); }
inline Error io_error(const std::error_code& ec) { return Error("IO error: " + os_error_text(ec)); }
inline Error io_error(std::string_view text) { return Error("IO error: " + std::string(text)); }
inline Error http_error(const std::exception& cause) { return Error(std::string("HTTP error: ") + cause.what()); }
inline Error checksum_mismatch(const std::filesystem::path& dest, std::string_view expected, std::string_view got) {
  return Error("Checksum mismatch for " + dest.string() + ": expected " + std::string(expected) + ", got " +
               std::string(got));
}

}  // namespace orv::core::download
