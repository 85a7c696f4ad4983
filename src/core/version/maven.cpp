/*
 * Builds jar paths and group-and-artifact keys by cutting coordinates at their colons. The two key
 * functions differ only for a name without a colon.
 */
#include "core/version/maven.hpp"

#include "base/fs.hpp"
#include "core/version/errors.hpp"

#include <vector>

namespace orv::core::version {

std::string maven_path(std::string_view coordinate) {
  std::vector<std::string_view> pieces;
  std::string_view rest = coordinate;
  // Stops after three cuts, so "g:a:1:x:y" gives "g", "a", "1" and the rest "x:y".
  while (pieces.size() < 3) {
    auto colon = rest.find(':');
    if (colon == std::string_view::npos) break;
    pieces.push_back(rest.substr(0, colon));
    rest = rest.substr(colon + 1);
  }
  pieces.push_back(rest);
  auto fail = [&] { return download_failed("invalid maven coordinate: " + std::string(coordinate)); };
  if (pieces.size() < 3) throw fail();

  std::string group(pieces[0]);
  // Only the group's dots become folders: "org.foo:bar:1.2:x" ends as
  // org/foo/bar/1.2/bar-1.2-x.jar.
  for (char& c : group)
    if (c == '.') c = '/';
  std::string artifact(pieces[1]), version(pieces[2]);
  std::string file = artifact + "-" + version;
  if (pieces.size() == 4) file += "-" + std::string(pieces[3]);
  file += ".jar";
  std::string path = group + "/" + artifact + "/" + version + "/" + file;
  // Checked once assembled, so a bad part from any piece is caught.
  if (!orv::fs::checked_relative(path)) throw fail();
  return path;
}

std::optional<std::string> child_library_key(std::string_view name) {
  auto first = name.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  auto second = name.find(':', first + 1);
  // Without a second colon `second` is npos and substr takes the whole name: "a:b" stays "a:b".
  return std::string(name.substr(0, second));
}

std::string parent_library_key(std::string_view name) {
  if (auto key = child_library_key(name)) return *key;
  return std::string(name) + ":";
}

}  // namespace orv::core::version
