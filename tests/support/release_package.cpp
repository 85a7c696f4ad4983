/*
 * Builds installs and packages on disk by running real child processes: tar does the packing, and
 * the installed script itself reports its version. A folder from write_stand_in_install can be
 * handed to pack_folder, and stand_in_version later shows which version's script sits at a given
 * path. Both go through run, which turns a wait without a result into -1, so callers only compare
 * with zero.
 */
#include "support/release_package.hpp"

#include "base/fs.hpp"
#include "core/update/install.hpp"
#include "support/desktop_session.hpp"

#include <chrono>
#include <stdexcept>

namespace orv::test {

namespace {

int run(std::vector<std::string> argv) {
  ChildProcess child({.argv = std::move(argv), .env = {}, .unset = {}});
  return child.wait(std::chrono::seconds(30)).value_or(-1);
}

}  // namespace

void write_stand_in_install(const std::filesystem::path& folder, const std::string& version) {
  std::filesystem::create_directories(folder / "lib");
  fs::write_atomic(folder / "orvikan", "#!/bin/sh\necho " + version + " > \"$1\"\n", std::filesystem::perms(0755));
  fs::write_atomic(folder / std::string(core::update::install_marker), "self-contained\n");
  fs::write_atomic(folder / "lib" / (version + ".txt"), "files of " + version + "\n");
}

// For a folder /t/app, tar gets "-C /t app" with a top folder, giving names under app/, and "-C
// /t/app ." without one, giving names under ./.
std::filesystem::path pack_folder(const std::filesystem::path& folder, const std::filesystem::path& file,
                                  bool with_top_folder, const std::vector<std::string>& extra) {
  std::vector<std::string> argv{"tar", "czf", file.string()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  if (with_top_folder) {
    argv.insert(argv.end(), {"-C", folder.parent_path().string(), folder.filename().string()});
  } else {
    argv.insert(argv.end(), {"-C", folder.string(), "."});
  }
  if (run(argv) != 0) throw std::runtime_error("tar failed for " + folder.string());
  return file;
}

std::string stand_in_version(const std::filesystem::path& program) {
  const auto out = fs::temp_sibling(std::filesystem::temp_directory_path() / "stand-in-version");
  std::error_code ec;
  if (run({program.string(), out.string()}) != 0 || !std::filesystem::exists(out)) return "";
  auto text = fs::read_file(out);
  // The text is already in memory, so a failed removal is ignored through ec.
  std::filesystem::remove(out, ec);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace orv::test
