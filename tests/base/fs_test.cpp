#include "base/fs.hpp"

#include "base/error.hpp"
#include "support/temp_dir.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every folder synced through fsync in this program, with what the watched file held
// at that moment (empty when it did not exist).
struct FolderSync {
  ino_t folder;
  std::string watched;
};
std::mutex sync_mu;
std::vector<FolderSync> folder_syncs;
fs::path watched_file;

std::vector<FolderSync> take_folder_syncs() {
  std::lock_guard lock(sync_mu);
  return std::exchange(folder_syncs, {});
}

}  // namespace

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const auto next = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    std::lock_guard lock(sync_mu);
    std::error_code ec;
    std::string held = fs::exists(watched_file, ec) ? orv::fs::read_file(watched_file) : std::string();
    folder_syncs.push_back({st.st_ino, std::move(held)});
  }
  return next(fd);
}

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

// The new name must reach the disk too: the folder is synced once the file has it.
TEST(WriteAtomic, SyncsTheFolderAfterTheRenameUnlessToldToSkip) {
  orv::test::TempDir d;
  const auto dest = d / "sub" / "enc.key";
  orv::fs::write_atomic(dest, "first", fs::perms(0600));
  {
    std::lock_guard lock(sync_mu);
    watched_file = dest;
  }
  take_folder_syncs();
  orv::fs::write_atomic(dest, "second", fs::perms(0600));
  const auto synced = take_folder_syncs();
  struct stat folder {};
  ASSERT_EQ(::stat((d / "sub").c_str(), &folder), 0);
  ASSERT_EQ(synced.size(), 1u);
  EXPECT_EQ(synced[0].folder, folder.st_ino);
  EXPECT_EQ(synced[0].watched, "second");

  orv::fs::write_atomic(d / "sub" / "cache", "x", fs::perms(0644), orv::fs::Flush::skip);
  EXPECT_TRUE(take_folder_syncs().empty());
}

// Scratch files of writers that died are removed; a live writer's and other names stay.
TEST(RemoveStaleTemps, RemovesOnlyScratchFilesOfGoneProcesses) {
  orv::test::TempDir d;
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string gone = std::to_string(child), alive = std::to_string(::getppid());
  const std::string mine = orv::fs::temp_sibling(d / "one.so").filename().string();
  const std::vector<std::string> removed = {".one.so.tmp-" + gone + "-0-1a2b", ".two.dll.tmp-" + gone + "-17-ffffff",
                                            ".x.tmp-3.tmp-" + gone + "-2-0"};
  const std::vector<std::string> kept = {mine, ".one.so.tmp-" + alive + "-0-1a2b", "one.so", ".one.so.tmp-" + gone,
                                         ".one.so.tmp-" + gone + "-0-", ".one.so.tmp-" + gone + "-0-XYZ",
                                         "one.so.tmp-" + gone + "-0-1"};
  for (const auto& name : removed) d.write(name, "partial");
  for (const auto& name : kept) d.write(name, "keep");
  orv::fs::remove_stale_temps(d.path());
  for (const auto& name : removed) EXPECT_FALSE(fs::exists(d / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(d / name)) << name;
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
