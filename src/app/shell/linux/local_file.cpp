/*
 * Turns a request path into an open descriptor in two passes: resolve_local_file() picks the real
 * path, then the opened file itself is looked at before it is handed out.
 */
#include "app/shell/linux/local_file.hpp"

#include "app/shell/assets.hpp"
#include "app/shell/local_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace orv::app::shell {

std::optional<OpenedFile> open_local_file(const std::filesystem::path& root, std::string_view request_path) {
  if (root.empty()) return std::nullopt;
  auto file = resolve_local_file(root, request_path);
  if (!file) return std::nullopt;
  // O_NOFOLLOW refuses a link only in the last part of the path; a folder swapped higher up shows
  // in the descriptor's path below.
  int fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::error_code ec;
  auto real_root = std::filesystem::canonical(root, ec);
  auto opened = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  struct stat info {};
  if (ec || !lies_inside(real_root, opened) || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  // Size and type come from the opened file, so they describe what the descriptor reads.
  return OpenedFile{fd, static_cast<std::int64_t>(info.st_size), std::string(mime_type(opened.native()))};
}

}  // namespace orv::app::shell
