#include "support/tiny_game.hpp"

#include "support/java_runtime.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_file.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

namespace orv::test {

namespace {

namespace stdfs = std::filesystem;

std::string read_bytes(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string compile() {
  auto jdk = system_jdk();
  if (!jdk) throw std::runtime_error("no JDK on this machine (scripts/install-deps.sh installs one)");
  TempDir dir("orvikan-tiny-game");
  const stdfs::path source = test_data_path("launch/TinyGame.java");
  // Test paths only: a temporary folder and the source tree.
  const std::string command = "'" + (*jdk / "bin/javac").string() + "' -encoding UTF-8 -d '" + dir.path().string() +
                              "' '" + source.string() + "' >&2";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("javac failed on " + source.string());
  std::vector<ZipEntry> entries;
  for (const auto& entry : stdfs::directory_iterator(dir.path()))
    if (entry.path().extension() == ".class") entries.push_back({entry.path().filename().string(), read_bytes(entry.path())});
  if (entries.empty()) throw std::runtime_error("javac wrote no class");
  return make_zip(entries);
}

}  // namespace

const std::string& tiny_game_jar() {
  static std::once_flag once;
  static std::string jar;
  std::call_once(once, [] { jar = compile(); });
  return jar;
}

}  // namespace orv::test
