/*
 * A plain record of one file to fetch: its address, its destination and the optional hashes and
 * size expected of it.
 */
#pragma once
// One file to fetch.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace orv::core::version {

struct DownloadTask {
  std::string url;
  std::filesystem::path dest;
  std::optional<std::string> expected_sha1;
  std::optional<std::string> expected_sha256;
  std::optional<std::uint64_t> expected_size;
  bool operator==(const DownloadTask&) const = default;
};

}  // namespace orv::core::version
