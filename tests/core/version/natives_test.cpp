/*
 * Checks how native libraries are unpacked from jars into one flat folder. Most tests build a zip
 * in memory, write it to a fresh temporary folder, extract it, and then compare the names and
 * bytes found on disk. The name table covers which entries count as natives, and the later tests
 * cover replacing, cleaning up, size limits and error texts. Several expectations hang on entry
 * order, because a later entry overwrites an earlier one of the same name and a failure leaves the
 * entries before it on disk.
 */
#include "core/version/natives.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

namespace orv::core::version {
namespace {

namespace stdfs = std::filesystem;
using test::make_zip;
using test::TempDir;
using test::ZipEntry;
using test::ZipMethod;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Returns a set, since a directory is listed in no fixed order. Subfolders and hidden names are
// included, so a leftover temporary file makes a comparison fail. A folder that does not exist
// throws instead of giving an empty set.
std::set<std::string> files_in(const stdfs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : stdfs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Gives the exception text, or an empty string when extraction succeeds, so one comparison can
// check either outcome. The default limits are those NativeLimits sets for itself.
std::string error_of(const stdfs::path& natives, const stdfs::path& archive, NativeLimits limits = {}) {
  try {
    extract_natives(natives, archive, limits);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// The last part is found after either slash, with a trailing slash or "/." dropped:
// "win\\x86\\four.so" gives four.so and "a/b.so/." gives b.so. The ending must be lower case, must
// close the name (libfoo.so.1 is refused) and needs something before it, so ".dll" alone is
// refused. A ".." at the end leaves no name, while a leading ".." is simply cut off with the other
// folders.
TEST(NativeFileName, SelectsNativeLibrariesByTheirLastPart) {
  struct Case {
    std::string_view name;
    std::optional<std::string_view> file;
  };
  const Case cases[] = {
      {"one.dll", "one.dll"},
      {"x64/three.dll", "three.dll"},
      {"win\\x86\\four.so", "four.so"},
      {"lib.dylib", "lib.dylib"},
      {"osx/lwjgl.jnilib", "lwjgl.jnilib"},
      {"a/./b.so", "b.so"},
      {"a/b.so/.", "b.so"},
      {"folder.dll/", "folder.dll"},
      {"../../escape.so", "escape.so"},
      {"lib..so", "lib..so"},
      {"UPPER.DLL", std::nullopt},
      {"readme.txt", std::nullopt},
      {"org/lwjgl/Sys.class", std::nullopt},
      {".dll", std::nullopt},
      {"x64/.so", std::nullopt},
      {"libfoo.so.1", std::nullopt},
      {"noextension", std::nullopt},
      {"x64/", std::nullopt},
      {"a.dll/..", std::nullopt},
      {"..", std::nullopt},
      {"", std::nullopt},
      {"/", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(native_file_name(c.name), c.file) << c.name;
}

TEST(ExtractNatives, WritesOnlyNativeLibrariesFlat) {
  TempDir dir;
  auto natives = dir / "instance/natives";
  // The skip of META-INF also catches META-INFO.dll, which is not in that folder, yet lets
  // meta-inf/lower.so through, so upper and lower case matter. two.dll comes twice, in different
  // folders, to make the flat names collide.
  auto jar = dir.write("lib.jar", make_zip({
                                      {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                                      {"META-INF/signed.dll", "skip"},
                                      {"META-INFO.dll", "skip too"},
                                      {"meta-inf/lower.so", "lower"},
                                      {"one.dll", "first"},
                                      {"two.dll", "second"},
                                      {"x64/", "", true},
                                      {"x64/three.dll", "third"},
                                      {"../../../escape.so", "kept inside"},
                                      {"org/lwjgl/Sys.class", "class"},
                                      {"x86/two.dll", "later two"},
                                  }));
  extract_natives(natives, jar);
  EXPECT_EQ(files_in(natives), (std::set<std::string>{"lower.so", "one.dll", "two.dll", "three.dll", "escape.so"}));
  EXPECT_EQ(fs::read_file(natives / "one.dll"), "first");
  EXPECT_EQ(fs::read_file(natives / "three.dll"), "third");
  EXPECT_EQ(fs::read_file(natives / "two.dll"), "later two");  // a later entry of the same name wins
  EXPECT_EQ(fs::read_file(natives / "escape.so"), "kept inside");
  EXPECT_FALSE(stdfs::exists(dir / "escape.so"));
}

TEST(ExtractNatives, StoredAndDeflatedEntriesAndNonAsciiNames) {
  // Both methods must give the same bytes back, so neither the raw copy nor the unpacking path may
  // lose data.
  for (auto method : {ZipMethod::store, ZipMethod::deflate}) {
    TempDir dir;
    std::string big(300 * 1024, '\0');
    // Neighbouring bytes differ (the first three are 0, 221 and 187), so a shift by one byte would
    // show. The pattern repeats every 2048 bytes, which still lets deflate shrink it.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
    auto jar = dir.write("lib.jar", make_zip({{"big.so", big}, {"natïve-ü.dll", "utf8"}}, method));
    extract_natives(dir / "natives", jar);
    EXPECT_EQ(fs::read_file(dir / "natives/big.so"), big);
    EXPECT_EQ(fs::read_file(dir / "natives/natïve-ü.dll"), "utf8");
  }
}

TEST(ExtractNatives, ReadsEveryCompressionMethodOfJars) {
  TempDir dir;
  // A ready-made jar is read here, as make_zip is used in these tests with store and deflate
  // alone. Each method has an entry named after it, such as xz.so, holding "xz native\n" 200
  // times.
  extract_natives(dir / "natives", test::test_data_path("natives/methods.jar"));
  for (std::string method : {"stored", "deflate", "bzip2", "lzma", "zstd", "xz"}) {
    std::string expected;
    for (int i = 0; i < 200; ++i) expected += method + " native\n";
    EXPECT_EQ(fs::read_file(dir / "natives" / (method + ".so")), expected) << method;
  }
}

// Extraction does not clear the folder first: other.txt is in no archive and must survive. The
// second call runs over the first one's output, so a file that already exists must not be an
// error.
TEST(ExtractNatives, SecondRunReplacesFilesAndLeavesOthers) {
  TempDir dir;
  auto natives = dir / "natives";
  dir.write("natives/other.txt", "mine");
  dir.write("natives/one.dll", "old");
  auto jar = dir.write("lib.jar", make_zip({{"one.dll", "new"}}));
  extract_natives(natives, jar);
  extract_natives(natives, jar);
  EXPECT_EQ(files_in(natives), (std::set<std::string>{"one.dll", "other.txt"}));
  EXPECT_EQ(fs::read_file(natives / "one.dll"), "new");
}

// The link has the name of the entry about to be written. Opening that path for writing would
// follow it and overwrite outside/target.so, so the link itself has to give way to a regular file.
TEST(ExtractNatives, ALinkInTheNativesFolderIsReplacedNotFollowed) {
  TempDir dir;
  auto outside = dir.write("outside/target.so", "do not touch");
  stdfs::create_directories(dir / "natives");
  stdfs::create_symlink(outside, dir / "natives/one.so");
  auto jar = dir.write("lib.jar", make_zip({{"one.so", "native"}}));
  extract_natives(dir / "natives", jar);
  EXPECT_EQ(fs::read_file(outside), "do not touch");
  EXPECT_FALSE(stdfs::is_symlink(dir / "natives/one.so"));
  EXPECT_EQ(fs::read_file(dir / "natives/one.so"), "native");
}

// Only file entries are written: a folder named like a native does not empty the file
// of that name, and a link entry is not written either.
TEST(ExtractNatives, FolderEntriesNamedLikeANativeArePassedBy) {
  TempDir dir;
  // The folder x/ok.so/ stands after ok.so on purpose. A later entry of the same name wins, so a
  // folder handled as a file would leave ok.so empty; placed first, it would be overwritten and
  // the mistake would not show.
  auto jar = dir.write("lib.jar", make_zip({{"ok.so", "native"}, {"x/ok.so/", "", true}, {"y/dir.dll/", "", true}}));
  extract_natives(dir / "natives", jar);
  EXPECT_EQ(files_in(dir / "natives"), std::set<std::string>{"ok.so"});
  EXPECT_EQ(fs::read_file(dir / "natives/ok.so"), "native");
}

// A small archive may unpack to far more than its size: the whole of it is bounded too.
TEST(ExtractNatives, AllEntriesTogetherAreBounded) {
  TempDir dir;
  const std::string block(3000, 'z');  // deflates to almost nothing
  auto jar = dir.write("bomb.jar", make_zip({{"a.so", block}, {"b.so", block}, {"c.so", block}, {"d.so", block}}));
  EXPECT_LT(stdfs::file_size(jar), 1000u);
  // Each block of 3000 bytes fits the entry limit of 4096, so the total is what fails: 3000, 6000,
  // then 9000 is over 8000 at c.so. Entries are counted from 0, which makes c.so entry 2.
  EXPECT_EQ(error_of(dir / "natives", jar, {.entry_bytes = 4096, .archive_bytes = 8000}),
            "IO error: zip entry 2 (c.so): the archive's natives are larger than 8000 bytes in all");
  // Natives finished before the limit was hit stay in the folder; a failure does not roll them
  // back.
  EXPECT_EQ(files_in(dir / "natives"), (std::set<std::string>{"a.so", "b.so"}));
  // Four blocks make exactly 12000 bytes, so a total equal to the limit is still accepted.
  EXPECT_EQ(error_of(dir / "natives", jar, {.entry_bytes = 4096, .archive_bytes = 12000}), "");
}

// A run killed while it wrote left its temporary file; the next run into the folder
// removes it (a live writer's stays).
TEST(ExtractNatives, TemporaryFilesOfAKilledRunAreRemoved) {
  TempDir dir;
  // This gets the id of a process that has really ended. The child leaves through _exit so that it
  // runs none of the test program's exit handlers, and waitpid reaps it, because an unreaped child
  // would still hold its process id.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  // The number after ".tmp-" is the writer's process id, and it decides whether the file goes. The
  // jar has no big.so, so the cleanup cannot depend on the entry being written again.
  const std::string left = ".big.so.tmp-" + std::to_string(child) + "-3-5eed";
  // The parent process is alive while the test runs, so it can play the part of another writer at
  // work.
  const std::string live = ".big.so.tmp-" + std::to_string(::getppid()) + "-3-5eed";
  dir.write("natives/" + left, std::string(10'000, 'p'));
  dir.write("natives/" + live, "in use");
  auto jar = dir.write("lib.jar", make_zip({{"one.so", "native"}}));
  extract_natives(dir / "natives", jar);
  EXPECT_EQ(files_in(dir / "natives"), (std::set<std::string>{"one.so", live}));
}

// The install's natives step: an archive it fetched must be there; one it had no address
// for may be missing.
TEST(ExtractVersionNatives, AFetchedArchiveMissingFailsOneNeverFetchedIsPassedBy) {
  TempDir dir;
  auto jar = dir.write("lib.jar", make_zip({{"one.so", "native"}}));
  const auto missing = dir / "libraries/gone-natives-linux.jar";
  // The flag tells whether the archive was fetched. The missing one comes first, to show that
  // passing it by does not stop the archives after it.
  extract_version_natives(dir / "natives", {{missing, false}, {jar, true}});
  EXPECT_EQ(files_in(dir / "natives"), std::set<std::string>{"one.so"});

  // Without this removal the file from the first call would hide whether the failing call wrote
  // anything.
  stdfs::remove(dir / "natives/one.so");
  try {
    extract_version_natives(dir / "natives", {{missing, true}, {jar, true}});
    // Reached when the call returns normally; without it the test would pass with no error thrown.
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "Download failed: natives: " + missing.string() + " is missing after its download");
  }
  // The good jar stands after the missing one, and nothing from it may have been written once the
  // call fails.
  EXPECT_TRUE(files_in(dir / "natives").empty());
}

// Parent folders are created as well, and the folder appears even with nothing to put in it, so a
// caller can rely on it after a successful call.
TEST(ExtractNatives, EmptyArchiveCreatesTheFolder) {
  TempDir dir;
  auto jar = dir.write("empty.jar", make_zip({}));
  extract_natives(dir / "a/b/natives", jar);
  EXPECT_TRUE(stdfs::is_directory(dir / "a/b/natives"));
  EXPECT_TRUE(files_in(dir / "a/b/natives").empty());
}

TEST(ExtractNatives, Failures) {
  TempDir dir;
  auto natives = dir / "natives";

  auto not_zip = dir.write("not.jar", "this is not a zip archive at all");
  // Content that is no zip is reported as a failed download, while a path that is not there is an
  // IO error. The natives folder exists even after this failure.
  EXPECT_THAT(error_of(natives, not_zip), StartsWith("Download failed: zip open: "));
  EXPECT_TRUE(stdfs::is_directory(natives));
  EXPECT_TRUE(files_in(natives).empty());

  EXPECT_THAT(error_of(natives, dir / "missing.jar"), StartsWith("IO error: "));

  // A stored entry whose bytes were changed after the archive was made fails its CRC.
  std::string zip = make_zip({{"bad.so", std::string(4096, 'a')}}, ZipMethod::store);
  // A stored entry keeps its bytes as they are, so the data can be found by a run of 64 letters,
  // which the short entry name cannot match. Offset 10 then lies well inside the 4096 bytes of
  // data and leaves the zip headers intact.
  auto at = zip.find(std::string(64, 'a'));
  ASSERT_NE(at, std::string::npos);
  zip[at + 10] = 'b';
  auto damaged = dir.write("damaged.jar", zip);
  EXPECT_THAT(error_of(natives, damaged), StartsWith("IO error: zip entry 0: "));
  EXPECT_TRUE(files_in(natives).empty());  // no temporary file left behind

  // small.so comes first so that it is complete when large.so, with 5000 bytes against a limit of
  // 4096, fails as entry 1.
  auto large = dir.write("large.jar", make_zip({{"small.so", "ok"}, {"large.so", std::string(5000, 'x')}}));
  EXPECT_THAT(error_of(natives, large, {.entry_bytes = 4096}),
              AllOf(StartsWith("IO error: zip entry 1"), HasSubstr("larger than")));
  EXPECT_EQ(files_in(natives), std::set<std::string>{"small.so"});

  dir.write("blocked", "a file where the folder should be");
  // A regular file stands where a parent folder is needed, so the natives folder cannot be
  // created.
  EXPECT_THAT(error_of(dir / "blocked/natives", large), StartsWith("IO error: "));
}

}  // namespace
}  // namespace orv::core::version
