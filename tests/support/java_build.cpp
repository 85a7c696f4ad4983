#include "support/java_build.hpp"

#include "support/java_runtime.hpp"
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace orv::test {

namespace {

namespace stdfs = std::filesystem;

std::string read_bytes(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::vector<ZipEntry> compile_java(const std::vector<std::string>& sources, const std::vector<std::string>& keep) {
  auto jdk = system_jdk();
  if (!jdk) throw std::runtime_error("no JDK on this machine (scripts/install-deps.sh installs one)");
  TempDir dir("orvikan-java-build");
  // Test paths only: a temporary folder and the source tree.
  std::string command = "'" + (*jdk / "bin/javac").string() + "' -encoding UTF-8 -d '" + dir.path().string() + "'";
  for (const auto& source : sources) command += " '" + test_data_path(source).string() + "'";
  command += " >&2";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("javac failed on " + sources.front());
  std::vector<ZipEntry> entries;
  for (const auto& entry : stdfs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".class") continue;
    for (const auto& prefix : keep)
      if (name.starts_with(prefix)) {
        entries.push_back({name, read_bytes(entry.path())});
        break;
      }
  }
  if (entries.empty()) throw std::runtime_error("javac wrote no class of " + sources.front());
  return entries;
}

ZipEntry jar_manifest(const std::string& main_class) {
  return {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: " + main_class + "\r\n\r\n"};
}

}  // namespace orv::test
