#include "base/file_inside.hpp"

#include "support/error_of.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orv::fs {
namespace {

using test::error_of;
using test::TempDir;
using ::testing::StartsWith;

std::set<std::string> names_in(const stdfs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : stdfs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

TEST(FileInside, RefusesPathsThatLeaveTheFolder) {
  TempDir dir;
  auto base = dir / "base";
  const std::string refused[] = {"", "../x", "a/../../b", "C:\\x", "C:x", "\\x", "/x", "a//b", "./x", std::string("a\0b", 3)};
  for (const auto& rel : refused) {
    EXPECT_THAT(error_of([&] { FileInside f(base, rel); }), StartsWith("refused a path that leaves ")) << rel;
  }
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{});

  FileInside f(base, "a\\b.txt");
  EXPECT_EQ(f.path(), base / "a/b.txt");
}

TEST(FileInside, WritesThroughATemporaryFileAndLeavesNoneBehind) {
  TempDir dir;
  {
    FileInside abandoned(dir.path(), "a/x.txt");
    abandoned.write("half");
  }
  EXPECT_EQ(names_in(dir / "a"), std::set<std::string>{});

  // Two writers of one path: each has its own temporary file; the last rename wins whole.
  FileInside first(dir.path(), "a/x.txt");
  FileInside second(dir.path(), "a/x.txt");
  first.write("first");
  second.write("second");
  second.commit();
  first.commit();
  EXPECT_EQ(read_file(dir / "a/x.txt"), "first");
  EXPECT_EQ(names_in(dir / "a"), std::set<std::string>{"x.txt"});

  // A file where a folder belongs is not replaced.
  dir.write("taken", "player data");
  EXPECT_THAT(error_of([&] { FileInside f(dir.path(), "taken/x.txt"); }),
              StartsWith("failed to create folder " + (dir / "taken").string()));
  EXPECT_EQ(read_file(dir / "taken"), "player data");
}

TEST(MakeDirsInside, MakesTheFoldersAndReplacesALinkOnTheWay) {
  TempDir dir;
  TempDir victim;
  stdfs::create_directories(dir / "base/a");
  stdfs::create_directory_symlink(victim.path(), dir / "base/a/b");
  EXPECT_EQ(make_dirs_inside(dir / "base", "a\\b/c"), dir / "base/a/b/c");
  EXPECT_TRUE(stdfs::is_directory(stdfs::symlink_status(dir / "base/a/b")));
  EXPECT_TRUE(stdfs::is_directory(dir / "base/a/b/c"));
  EXPECT_EQ(names_in(victim.path()), std::set<std::string>{});
  for (const char* refused : {"../x", "/x", "a/../../x", ""}) EXPECT_EQ(make_dirs_inside(dir / "base", refused), std::nullopt);
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"base"});
}

}  // namespace
}  // namespace orv::fs
