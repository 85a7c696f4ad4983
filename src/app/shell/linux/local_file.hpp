#pragma once
// Opening a file of the local-file scheme on Linux.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::app::shell {

struct OpenedFile {
  int fd = -1;  // the caller owns it
  std::int64_t size = 0;
  std::string content_type;
};

// Opens the regular file that the scheme's request path names when it lies inside `root`.
// The check is made again on the opened descriptor's own path, so a link swapped in
// between the check and the open still cannot lead outside.
std::optional<OpenedFile> open_local_file(const std::filesystem::path& root, std::string_view request_path);

}  // namespace orv::app::shell
