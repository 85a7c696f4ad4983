#include "base/fs.hpp"

#include "base/error.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

TEST(CheckedRelative, Cases) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {"a/b.txt", "a/b.txt"},
      {"a\\b\\c", "a/b/c"},
      {"mods/x.jar", "mods/x.jar"},
      {"", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"\\share", std::nullopt},
      {"C:/x", std::nullopt},
      {"a/../b", std::nullopt},
      {"..\\b", std::nullopt},
      {"a/./b", std::nullopt},
      {"a//b", std::nullopt},
      {"a/", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
      {"..", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(orv::fs::checked_relative(c.in), c.out) << c.in;
}

TEST(IsPlainName, Cases) {
  struct Case {
    std::string in;
    bool plain;
  } cases[] = {
      {"My World", true},
      {"fabric-loader-0.15.11-1.20.1", true},
      {"Größe (Kopie 2)", true},
      {"..a", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"a\\b", false},
      {"C:x", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(orv::fs::is_plain_name(c.in), c.plain) << c.in;
}

TEST(IsInside, Cases) {
  orv::test::TempDir d;
  fs::create_directories(d / "inner");
  fs::create_symlink("/tmp", d / "link");
  EXPECT_TRUE(orv::fs::is_inside(d.path(), d / "inner" / "x"));
  EXPECT_TRUE(orv::fs::is_inside(d.path(), d.path()));
  EXPECT_FALSE(orv::fs::is_inside(d / "inner", d.path()));
  EXPECT_FALSE(orv::fs::is_inside(d.path(), d / "inner" / ".." / ".." / "x"));
  EXPECT_FALSE(orv::fs::is_inside(d.path(), d / "link" / "x"));
  EXPECT_FALSE(orv::fs::is_inside(d / "inn", d / "inner"));

  // Strictly inside: the folder itself, however it is written, does not count.
  EXPECT_TRUE(orv::fs::is_strictly_inside(d.path(), d / "inner" / "x"));
  EXPECT_TRUE(orv::fs::is_strictly_inside(d.path(), d / "inner"));
  for (const auto& same : {d.path(), d / ".", d / "inner" / "..", fs::path(d.path().string() + "/")})
    EXPECT_FALSE(orv::fs::is_strictly_inside(d.path(), same)) << same;
  EXPECT_FALSE(orv::fs::is_strictly_inside(d.path(), d / "link" / "x"));
}

TEST(WriteAtomic, ReplacesWholeFileWithMode) {
  orv::test::TempDir d;
  auto dest = d / "sub" / "key";
  auto old = ::umask(022);
  orv::fs::write_atomic(dest, "first", fs::perms(0600));
  orv::fs::write_atomic(dest, "second", fs::perms(0600));
  ::umask(old);
  EXPECT_EQ(orv::fs::read_file(dest), "second");
  EXPECT_EQ(fs::status(dest).permissions() & fs::perms::all, fs::perms(0600));
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(d / "sub"), fs::directory_iterator()), 1);
  EXPECT_THROW(orv::fs::read_file(d / "missing"), orv::Error);
}

TEST(RenameNoReplace, NeverReplacesWhatIsThere) {
  orv::test::TempDir d;
  d.write("from/file", "moved");
  fs::create_directories(d / "empty");
  fs::create_symlink(d / "nowhere", d / "link");
  // rename(2) itself would put a folder over an empty one.
  for (const char* taken : {"empty", "link"}) {
    try {
      orv::fs::rename_no_replace(d / "from", d / taken);
      ADD_FAILURE() << taken << " replaced";
    } catch (const orv::Error& e) {
      EXPECT_STREQ(e.what(), "File exists (os error 17)");
    }
  }
  EXPECT_TRUE(fs::is_symlink(d / "link"));
  orv::fs::rename_no_replace(d / "from", d / "to");
  EXPECT_EQ(orv::fs::read_file(d / "to" / "file"), "moved");
  EXPECT_FALSE(fs::exists(d / "from"));
}
