/*
 * Checks how a runtime archive becomes a folder under data/java. Each test builds a small tar.gz
 * from a list of entries, unpacks it and looks at what is on disk. The runtime is found by its
 * bin/java, whatever its top folder is called, and is moved to the requested name, replacing what
 * stood there. Entries and links that lead outside are refused or dropped, and a refused archive
 * leaves neither a runtime nor a scratch folder.
 */
#include "core/java/unpack.hpp"

#include "base/fs.hpp"
#include "support/error_of.hpp"
#include "support/java_runtime.hpp"
#include "support/tar_file.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orv::core::java {
namespace {

namespace stdfs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test::tar_file;
using test::tar_folder;
using test::tar_hardlink;
using test::tar_symlink;

const platform::OsInfo kLinux{"linux", "x86_64", "64"};
const std::string kJava = "#!/bin/sh\necho 'openjdk version \"17.0.9\"' >&2\n";

class UnpackRuntime : public ::testing::Test {
 protected:
  // The archive lies beside the data folder and not in it, so java_folder() lists only what
  // unpacking made. A test can lower the byte limit to reach it with a small archive.
  stdfs::path unpack(const std::vector<test::TarEntry>& entries, std::uint64_t max_bytes = max_runtime_bytes) {
    const auto archive = dir_.write("runtime.tar.gz", test::make_tar_gz(entries));
    return unpack_java_runtime(archive, java(), "jdk-17.0.9+9-jre", kLinux, max_bytes);
  }
  std::string unpack_error(const std::vector<test::TarEntry>& entries, std::uint64_t max_bytes = max_runtime_bytes) {
    return test::error_of([&] { unpack(entries, max_bytes); });
  }
  stdfs::path java() const { return dir_ / "data/java"; }
  stdfs::path runtime() const { return java() / "jdk-17.0.9+9-jre"; }
  // Everything in the java folder, hidden folders included.
  std::vector<std::string> java_folder() const {
    std::vector<std::string> names;
    // The iterator gives names in no fixed order, hence the sort. It throws when the java folder
    // does not exist.
    for (const auto& e : stdfs::directory_iterator(java())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Uses lstat so that a link is not followed. The mask 07777 keeps the set-id bits next to the
  // permissions, which the keytool case needs. A path that cannot be read gives 0.
  static unsigned mode_of(const stdfs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  test::TempDir dir_;
};

TEST_F(UnpackRuntime, MovesTheRuntimeFolderIntoPlaceWithItsModes) {
  // The names begin with "./", as some tar tools write them, and must still be recognised as one
  // top folder. The set-user-id bit of 04755 is taken away, leaving 0755.
  const auto program = unpack({tar_folder("./jdk-17.0.9+9-jre/"), tar_file("./jdk-17.0.9+9-jre/bin/java", kJava, 0755),
                               tar_file("./jdk-17.0.9+9-jre/bin/keytool", "tool", 04755),
                               tar_file("./jdk-17.0.9+9-jre/lib/libjava.so", "elf", 0644),
                               tar_folder("./jdk-17.0.9+9-jre/lib/empty/"),
                               tar_file("./jdk-17.0.9+9-jre/legal/naïve.txt", "UTF-8 name")});
  EXPECT_EQ(program, runtime() / "bin/java");
  EXPECT_EQ(mode_of(program), 0755u);
  EXPECT_EQ(mode_of(runtime() / "bin/keytool"), 0755u);  // no set-id bit
  EXPECT_EQ(mode_of(runtime() / "lib/libjava.so"), 0644u);
  EXPECT_TRUE(stdfs::is_directory(runtime() / "lib/empty"));
  EXPECT_EQ(fs::read_file(runtime() / "legal/naïve.txt"), "UTF-8 name");
  EXPECT_THAT(java_folder(), ElementsAre("jdk-17.0.9+9-jre"));  // no scratch folder left
}

TEST_F(UnpackRuntime, TakesARuntimeWithoutATopFolderAndReplacesAnOlderCopy) {
  test::write_fake_java(runtime(), "old");
  dir_.write("data/java/jdk-17.0.9+9-jre/stale-file", "from before");
  // Here bin/java lies at the root of the archive, so the folder name can only come from the
  // argument. The old folder is replaced as a whole; merging the two would leave stale-file among
  // the new files.
  const auto program = unpack({tar_file("bin/java", kJava, 0755), tar_file("release", "JAVA_VERSION=17")});
  EXPECT_EQ(program, runtime() / "bin/java");
  EXPECT_EQ(fs::read_file(program), kJava);
  EXPECT_FALSE(stdfs::exists(runtime() / "stale-file"));
  EXPECT_THAT(java_folder(), ElementsAre("jdk-17.0.9+9-jre"));
}

TEST_F(UnpackRuntime, ALinkPlantedAtTheRuntimesNameIsReplacedNotFollowed) {
  const auto elsewhere = dir_ / "elsewhere";
  stdfs::create_directories(elsewhere);
  dir_.write("elsewhere/keep", "untouched");
  stdfs::create_directories(java());
  // The link stands exactly where the runtime has to go. If it were followed, the new files would
  // land in elsewhere, or keep would be deleted with the old copy.
  stdfs::create_directory_symlink(elsewhere, runtime());
  unpack({tar_file("jdk/bin/java", kJava, 0755)});
  EXPECT_FALSE(stdfs::is_symlink(runtime()));
  EXPECT_EQ(fs::read_file(elsewhere / "keep"), "untouched");
  EXPECT_FALSE(stdfs::exists(elsewhere / "bin"));
}

TEST_F(UnpackRuntime, KeepsOnlyLinksThatResolveInsideTheRuntime) {
  const auto outside = dir_.write("secret", "outside the runtime");
  // A link target is read from the folder the link lies in: ../java.base/LICENSE from
  // jdk/legal/java.desktop stays inside jdk, while ../../other/file from jdk/lib leaves it. Bad
  // links are dropped one by one and do not fail the archive, unlike a file entry or a hard link
  // that leads outside.
  unpack({
      tar_file("jdk/bin/java", kJava, 0755),
      tar_file("jdk/legal/java.base/LICENSE", "license"),
      tar_symlink("jdk/legal/java.desktop/LICENSE", "../java.base/LICENSE"),  // kept
      tar_symlink("jdk/lib/absolute", outside.string()),
      tar_symlink("jdk/lib/up", "../../../secret"),
      tar_symlink("jdk/lib/sibling", "../../other/file"),  // inside the archive, outside the runtime
      tar_file("other/file", "not part of the runtime"),
      // On paper a/climb leads to jdk itself; through the link "here" it climbs out.
      tar_folder("jdk/a/"),
      tar_symlink("jdk/a/here", "."),
      tar_symlink("jdk/a/climb", "here/../.."),
      tar_symlink("jdk/lib/dangling", "nothing-here"),
      tar_hardlink("jdk/bin/java-copy", "jdk/bin/java"),
  });
  EXPECT_EQ(fs::read_file(runtime() / "legal/java.desktop/LICENSE"), "license");
  EXPECT_TRUE(stdfs::is_symlink(runtime() / "a/here"));
  // Asks is_symlink and not exists, because exists follows the link and would report false for a
  // dangling one even if it had been kept.
  for (const char* dropped : {"lib/absolute", "lib/up", "lib/sibling", "a/climb", "lib/dangling"})
    EXPECT_FALSE(stdfs::is_symlink(runtime() / dropped)) << dropped;
  // A hard link is a copy of the file before it, with its mode.
  EXPECT_FALSE(stdfs::is_symlink(runtime() / "bin/java-copy"));
  EXPECT_EQ(fs::read_file(runtime() / "bin/java-copy"), kJava);
  EXPECT_EQ(mode_of(runtime() / "bin/java-copy"), 0755u);
}

TEST_F(UnpackRuntime, AFileIsNeverWrittenThroughALinkFromTheArchive) {
  stdfs::create_directories(dir_ / "target");
  // The links come before the files below them, the order in which an extractor that follows links
  // would write into target. Both the absolute and the relative form are tried, and lib must end
  // up as a real folder that holds the file.
  unpack({tar_symlink("jdk/lib", (dir_ / "target").string()), tar_symlink("jdk/conf", "../../../target"),
          tar_file("jdk/lib/planted.so", "x"), tar_file("jdk/conf/planted", "x"), tar_file("jdk/bin/java", kJava, 0755)});
  EXPECT_TRUE(stdfs::is_empty(dir_ / "target"));
  EXPECT_EQ(fs::read_file(runtime() / "lib/planted.so"), "x");
}

TEST_F(UnpackRuntime, RefusesAndLeavesNothingBehind) {
  // The path is judged after its dots are resolved: jdk/../../escape starts with a harmless name
  // but ends one level above the archive's root.
  EXPECT_EQ(unpack_error({tar_file("jdk/bin/java", kJava, 0755), tar_file("jdk/../../escape", "x")}),
            "archive entry leaves the runtime folder: jdk/../../escape");
  EXPECT_FALSE(stdfs::exists(dir_ / "escape"));
  // For a hard link the message names the target, not the entry, since it is the target that
  // leaves the folder.
  EXPECT_EQ(unpack_error({tar_file("jdk/bin/java", kJava, 0755), tar_hardlink("jdk/bin/x", "../../../etc/passwd")}),
            "archive entry leaves the runtime folder: ../../../etc/passwd");
  EXPECT_EQ(unpack_error({tar_file("jdk/lib/libjava.so", "elf")}), java_not_found_text);
  // A bin/java without execute permission counts as not found, just as a missing one does.
  EXPECT_EQ(unpack_error({tar_file("jdk/bin/java", "not executable", 0644)}), java_not_found_text);
  // One file of 5000 bytes passes the limit of 4096 after unpacking, although it compresses to far
  // less. The limit therefore has to count unpacked bytes.
  EXPECT_EQ(unpack_error({tar_file("jdk/bin/java", kJava, 0755), tar_file("jdk/lib/big", std::string(5000, 'x'))}, 4096),
            "runtime archive unpacks to more than 4096 bytes");
  EXPECT_THAT(test::error_of([&] {
                unpack_java_runtime(dir_.write("broken.tar.gz", "not an archive"), java(), "jdk-17.0.9+9-jre", kLinux);
              }),
              HasSubstr("runtime archive"));
  // Checked once after all refusals, so a leftover from any of them would show.
  EXPECT_TRUE(java_folder().empty());
}

}  // namespace
}  // namespace orv::core::java
