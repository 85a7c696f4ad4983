/*
 * Maps a request path to a real file in stages: decode it, resolve the links in it and in the data
 * directory, then compare the two part by part. Each failure gives the same empty result, so a
 * caller cannot tell a missing file from one outside.
 */
#include "app/shell/local_files.hpp"

#include "app/shell/assets.hpp"

#include <system_error>

namespace orv::app::shell {

namespace stdfs = std::filesystem;

std::optional<stdfs::path> local_file_path(std::string_view request_path) {
  if (!request_path.empty() && request_path.front() == '/') request_path.remove_prefix(1);
  stdfs::path path(percent_decode(request_path));
  // A decoded zero byte would end the name early in the system calls.
  if (path.empty() || !path.is_absolute() || path.native().find('\0') != std::string::npos) return std::nullopt;
  return path;
}

// Whole parts are compared, so "/data/app2/x" is not inside "/data/app", though the text begins
// alike.
bool lies_inside(const stdfs::path& dir, const stdfs::path& path) {
  auto d = dir.begin();
  auto p = path.begin();
  for (; d != dir.end(); ++d, ++p) {
    if (d->empty()) continue;  // a trailing separator
    if (p == path.end() || *d != *p) return false;
  }
  return true;
}

std::optional<stdfs::path> resolve_local_file(const stdfs::path& data_dir, std::string_view request_path) {
  auto path = local_file_path(request_path);
  if (!path) return std::nullopt;
  std::error_code ec;
  auto root = stdfs::canonical(data_dir, ec);
  if (ec) return std::nullopt;
  auto real = stdfs::canonical(*path, ec);
  if (ec || !stdfs::is_regular_file(real, ec) || ec) return std::nullopt;
  if (!lies_inside(root, real)) return std::nullopt;
  return real;
}

}  // namespace orv::app::shell
