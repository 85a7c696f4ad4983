#include "platform/data_dir.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace orv::platform {

namespace {

std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  std::filesystem::path p(value);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

std::optional<std::filesystem::path> home_dir() {
  if (auto home = absolute_env("HOME")) return home;
  // No usable $HOME: the account database's entry.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
    return std::nullopt;
  std::filesystem::path dir(found->pw_dir);
  if (dir.empty() || !dir.is_absolute()) return std::nullopt;
  return dir;
}

// The value of one `XDG_DOWNLOAD_DIR="..."` line of user-dirs.dirs: "$HOME" followed by the
// rest, or an absolute path; a backslash takes the next character as it is. Anything else
// is no value.
std::optional<std::filesystem::path> download_dir_line(std::string_view line, const std::filesystem::path& home) {
  constexpr std::string_view key = "XDG_DOWNLOAD_DIR";
  auto skip_blanks = [&line] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skip_blanks();
  if (!line.starts_with(key)) return std::nullopt;
  line.remove_prefix(key.size());
  skip_blanks();
  if (!line.starts_with("=")) return std::nullopt;
  line.remove_prefix(1);
  skip_blanks();
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);
  bool from_home = false;
  if (line.starts_with("$HOME")) {
    from_home = true;
    line.remove_prefix(5);
  } else if (!line.starts_with('/')) {
    return std::nullopt;
  }
  std::string rest;
  bool closed = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') {
      closed = true;
      break;
    }
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    rest += line[i];
  }
  if (!closed) return std::nullopt;
  if (!from_home) return std::filesystem::path(rest);
  if (!rest.empty() && rest.front() != '/') return std::nullopt;  // "$HOMEx" names another folder
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  return rest.empty() ? home : home / rest;
}

}  // namespace

std::optional<std::filesystem::path> user_downloads_dir() {
  const auto home = home_dir();
  if (!home) return std::nullopt;
  const std::filesystem::path config = absolute_env("XDG_CONFIG_HOME").value_or(*home / ".config");
  std::optional<std::filesystem::path> named;
  std::ifstream dirs(config / "user-dirs.dirs");
  for (std::string line; std::getline(dirs, line);) {
    if (auto dir = download_dir_line(line, *home)) named = std::move(dir);  // the last one holds, as in a shell
  }
  return named ? named : *home / "Downloads";
}

std::optional<std::filesystem::path> user_data_dir() {
  if (auto xdg = absolute_env("XDG_DATA_HOME")) return xdg;
  if (auto home = home_dir()) return *home / ".local" / "share";
  return std::nullopt;
}

}  // namespace orv::platform
