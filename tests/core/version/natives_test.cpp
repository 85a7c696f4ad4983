#include "core/version/natives.hpp"

#include "base/fs.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

std::set<std::string> files_in(const stdfs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : stdfs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

std::string error_of(const stdfs::path& natives, const stdfs::path& archive, std::uint64_t limit = kMaxNativeEntryBytes) {
  try {
    extract_natives(natives, archive, limit);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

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
  for (auto method : {ZipMethod::store, ZipMethod::deflate}) {
    TempDir dir;
    std::string big(300 * 1024, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
    auto jar = dir.write("lib.jar", make_zip({{"big.so", big}, {"natïve-ü.dll", "utf8"}}, method));
    extract_natives(dir / "natives", jar);
    EXPECT_EQ(fs::read_file(dir / "natives/big.so"), big);
    EXPECT_EQ(fs::read_file(dir / "natives/natïve-ü.dll"), "utf8");
  }
}

TEST(ExtractNatives, ReadsEveryCompressionMethodOfJars) {
  TempDir dir;
  extract_natives(dir / "natives", test::test_data_path("natives/methods.jar"));
  for (std::string method : {"stored", "deflate", "bzip2", "lzma", "zstd", "xz"}) {
    std::string expected;
    for (int i = 0; i < 200; ++i) expected += method + " native\n";
    EXPECT_EQ(fs::read_file(dir / "natives" / (method + ".so")), expected) << method;
  }
}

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
  EXPECT_THAT(error_of(natives, not_zip), StartsWith("Download failed: zip open: "));
  EXPECT_TRUE(stdfs::is_directory(natives));
  EXPECT_TRUE(files_in(natives).empty());

  EXPECT_THAT(error_of(natives, dir / "missing.jar"), StartsWith("IO error: "));

  // A stored entry whose bytes were changed after the archive was made fails its CRC.
  std::string zip = make_zip({{"bad.so", std::string(4096, 'a')}}, ZipMethod::store);
  auto at = zip.find(std::string(64, 'a'));
  ASSERT_NE(at, std::string::npos);
  zip[at + 10] = 'b';
  auto damaged = dir.write("damaged.jar", zip);
  EXPECT_THAT(error_of(natives, damaged), StartsWith("IO error: zip entry 0: "));
  EXPECT_TRUE(files_in(natives).empty());  // no temporary file left behind

  auto large = dir.write("large.jar", make_zip({{"small.so", "ok"}, {"large.so", std::string(5000, 'x')}}));
  EXPECT_THAT(error_of(natives, large, 4096), AllOf(StartsWith("IO error: zip entry 1"), HasSubstr("larger than")));
  EXPECT_EQ(files_in(natives), std::set<std::string>{"small.so"});

  dir.write("blocked", "a file where the folder should be");
  EXPECT_THAT(error_of(dir / "blocked/natives", large), StartsWith("IO error: "));
}

}  // namespace
}  // namespace orv::core::version
