#include "support/java_runtime.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace orv::test {

namespace {

namespace stdfs = std::filesystem;

bool is_jdk(const stdfs::path& home) {
  std::error_code ec;
  return stdfs::is_regular_file(home / "bin" / "java", ec) && stdfs::is_regular_file(home / "bin" / "javac", ec);
}

// Single quotes for the shell, each ' written as '\''.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::optional<stdfs::path> system_jdk() {
  if (const char* home = std::getenv("JAVA_HOME"); home && *home && is_jdk(home)) return stdfs::path(home);
  std::vector<stdfs::path> found;
  std::error_code ec;
  for (stdfs::directory_iterator it("/usr/lib/jvm", ec), end; !ec && it != end; it.increment(ec))
    if (is_jdk(it->path())) found.push_back(it->path());
  std::sort(found.begin(), found.end());
  for (const auto& p : found)
    if (p.filename().string().find("17") != std::string::npos) return p;
  if (!found.empty()) return found.front();
  return std::nullopt;
}

std::string java_version_text(const std::string& version, const std::string& build) {
  return "openjdk version \"" + version + "\" 2023-10-17\n" + "OpenJDK Runtime Environment " + build +
         " (build " + version + "+9)\n" + "OpenJDK 64-Bit Server VM " + build + " (build " + version +
         "+9, mixed mode, sharing)\n";
}

stdfs::path write_script(const stdfs::path& path, const std::string& body) {
  stdfs::create_directories(path.parent_path());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "#!/bin/sh\n" << body << "\n";
    if (!out) throw std::runtime_error("cannot write " + path.string());
  }
  stdfs::permissions(path, stdfs::perms(0755));
  return path;
}

stdfs::path write_fake_java(const stdfs::path& home, const std::string& stderr_text, int exit_code) {
  return write_script(home / "bin" / "java",
                      "printf '%s' " + quoted(stderr_text) + " >&2\nexit " + std::to_string(exit_code));
}

}  // namespace orv::test
