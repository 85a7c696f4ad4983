// The Downloads folder from the XDG user folders file, else ~/Downloads.
#include "platform/data_dir.hpp"

#include "base/fs.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace orv::platform {
namespace {

namespace stdfs = std::filesystem;

TEST(DownloadsDir, TheUserDirsFileNamesItElseHomeDownloads) {
  test::TempDir dir{"orvikan-user-dirs"};
  // Only config is created at this point. The folders the rows expect do not exist, so the lookup
  // has to name a folder without requiring it to be there.
  const stdfs::path home = dir.path() / "home", config = dir.path() / "config";
  stdfs::create_directories(config);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);

  // With several assignments the last one wins, so one followed by two gives home/two. Blanks
  // around the name and the equals sign are accepted, \" inside the value becomes a plain quote,
  // and $HOME/ alone gives home itself.
  struct Case {
    std::string file;  // empty: no file
    stdfs::path expected;
  } cases[] = {
      {"", home / "Downloads"},
      {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n",
       home / "Téléchargements"},
      {"XDG_DOWNLOAD_DIR=\"/srv/incoming\"", "/srv/incoming"},
      {"  XDG_DOWNLOAD_DIR = \"$HOME/a \\\"b\\\"\"\n", home / "a \"b\""},
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", home},
      {"XDG_DOWNLOAD_DIR=\"$HOME/one\"\nXDG_DOWNLOAD_DIR=\"$HOME/two\"\n", home / "two"},
      // Values that name no folder are passed over.
      {"XDG_DOWNLOAD_DIR=\"relative/dl\"\n", home / "Downloads"},
      {"XDG_DOWNLOAD_DIR=\"$HOMEx/dl\"\n", home / "Downloads"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/unclosed\n", home / "Downloads"},
      {"#XDG_DOWNLOAD_DIR=\"$HOME/commented\"\nXDG_DOWNLOAD_DIRS=\"$HOME/other\"\n", home / "Downloads"},
  };
  for (const auto& c : cases) {
    // Clears the file of the row before, so that a row with empty text really runs without one.
    // Removing a file that is not there is no error.
    stdfs::remove(config / "user-dirs.dirs");
    if (!c.file.empty()) orv::fs::write_atomic(config / "user-dirs.dirs", c.file);
    EXPECT_EQ(user_downloads_dir(), c.expected) << c.file;
  }

  // A relative XDG_CONFIG_HOME is not used: ~/.config is.
  stdfs::create_directories(home / ".config");
  // The text differs from the file still lying in config, so the result shows which of the two was
  // read.
  orv::fs::write_atomic(home / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/from-home\"\n");
  setenv("XDG_CONFIG_HOME", "config", 1);
  EXPECT_EQ(user_downloads_dir(), home / "from-home");
}

}  // namespace
}  // namespace orv::platform
