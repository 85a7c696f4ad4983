/*
 * Puts ids and paths through one shared check, fs::checked_relative, with a different error for
 * each kind of name. Callers must build paths from the returned string, not from their input.
 */
#include "core/version/paths.hpp"

#include "base/fs.hpp"
#include "core/version/errors.hpp"

namespace orv::core::version {

std::string checked_version_id(std::string_view id) {
  auto rel = orv::fs::checked_relative(id);
  if (!rel) throw version_not_found(std::string(id));
  return *rel;
}

std::filesystem::path version_file_path(const std::filesystem::path& versions_dir, std::string_view id,
                                        std::string_view extension) {
  const std::string rel = checked_version_id(id);
  // Without a "/" rfind gives npos, and npos + 1 wraps to 0, so the whole id is the file name;
  // "a/b" with ".json" gives a/b/b.json.
  return versions_dir / rel / (rel.substr(rel.rfind('/') + 1) + std::string(extension));
}

std::string checked_library_path(std::string_view path) {
  auto rel = orv::fs::checked_relative(path);
  if (!rel) throw Error("Invalid library path in version file: " + std::string(path));
  return *rel;
}

std::string checked_asset_index_id(std::string_view id) {
  auto rel = orv::fs::checked_relative(id);
  if (!rel) throw Error("Invalid asset index id in version file: " + std::string(id));
  return *rel;
}

bool is_sha1_hex(std::string_view s) {
  // The length is tested first, so an empty string is refused too.
  if (s.size() != 40) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace orv::core::version
