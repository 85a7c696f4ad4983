/*
 * Checks how the index of a Modrinth pack and the manifest of a CurseForge pack are read, from raw
 * JSON through to the game version and loader they ask for, with the exact error text of failing
 * steps. Small helpers wrap JSON text into an archive with the document as its first entry, and
 * damage or relabel entries where a failure is wanted. The later tests cover use around a running
 * download: blocking jobs on a runtime, reading a leading index while another thread still writes
 * the archive, and listing overrides afterwards only if that index matches the finished archive's.
 */
#include "core/modpack/cf_manifest.hpp"
#include "core/modpack/mrpack.hpp"

#include "core/runtime/runtime.hpp"
#include "support/error_of.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_file.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace orv::core::modpack {
namespace {

namespace stdfs = std::filesystem;
using test::error_of;
using test::make_zip;
using test::TempDir;
using test::ZipEntry;
using test::ZipMethod;

constexpr std::string_view index_json = R"({"formatVersion":1,"name":"p","versionId":"1","files":[],"dependencies":{}})";
constexpr std::string_view manifest_json = R"({"minecraft":{"version":"1.20.1"},"name":"p","files":[]})";

enum class Reader { mrpack, cf };

// Gives an empty string when the read succeeds, which the array form case relies on; the record
// read is dropped.
std::string read_error(Reader reader, const stdfs::path& path) {
  return error_of([&] {
    if (reader == Reader::mrpack) {
      read_mrpack_index(path);
    } else {
      read_cf_manifest(path);
    }
  });
}

// The index is put in front of whatever else the archive holds. The test of reading during a
// download depends on that, because only a leading index can be read early.
std::string mrpack(std::string index, std::vector<ZipEntry> more = {}) {
  more.insert(more.begin(), ZipEntry{"modrinth.index.json", std::move(index)});
  return make_zip(more);
}

std::string manifest(std::string text, std::vector<ZipEntry> more = {}) {
  more.insert(more.begin(), ZipEntry{"manifest.json", std::move(text)});
  return make_zip(more);
}

// A stored override file whose bytes were changed after the archive was made.
std::string damaged_override(std::string_view document_name, std::string_view document) {
  // Storing keeps the text uncompressed, so it can be searched for and one byte swapped while the
  // recorded checksum stays as it was.
  std::string zip = make_zip({{std::string(document_name), std::string(document)},
                              {"overrides/config/a.txt", std::string(256, 'a')}},
                             ZipMethod::store);
  zip[zip.find(std::string(256, 'a')) + 100] = 'b';
  return zip;
}

// Takes the archive by value, so the patch applies to its own copy and the call can stand inside
// the case table.
std::string unknown_method(std::string zip, const std::string& entry) {
  test::set_zip_method(zip, entry, 17);
  return zip;
}

// Expected texts are compared whole, positions included, so a change in the parser's wording or in
// the place where it notices an error shows up here.
TEST(PackReaders, FailWithTheFailingStepsOwnText) {
  const std::string idx(index_json);
  const std::string man(manifest_json);
  struct Case {
    std::string_view what;
    Reader reader;
    std::string archive;  // the file's bytes; empty: no file at all
    std::string expected;
  };
  // Columns count from 1 and point at where the parser gave up. In the duplicate key case the
  // second formatVersion key spans columns 20 to 34, so the error names 34; -1 as the version
  // spans 18 and 19 and is reported at 19. The array form lists the fields in order without names:
  // six elements are accepted, five end at the closing bracket in column 19, and a seventh is
  // noticed at column 23. An unreadable entry outside the overrides fails the read as well.
  const Case cases[] = {
      {"no index", Reader::mrpack, make_zip({{"overrides/a.txt", "x"}}), "specified file not found in archive"},
      {"index in a folder", Reader::mrpack, make_zip({{"pack/modrinth.index.json", idx}}),
       "specified file not found in archive"},
      {"index in another case", Reader::mrpack, make_zip({{"Modrinth.index.json", idx}}),
       "specified file not found in archive"},
      {"no entries at all", Reader::mrpack, make_zip({}), "specified file not found in archive"},
      {"no manifest", Reader::cf, make_zip({{"overrides/manifest.json", man}}), "specified file not found in archive"},
      {"byte-order mark", Reader::mrpack, mrpack("\xEF\xBB\xBF" + idx), "expected value at line 1 column 1"},
      {"byte-order mark", Reader::cf, manifest("\xEF\xBB\xBF" + man), "expected value at line 1 column 1"},
      {"a second value", Reader::mrpack, mrpack(idx + "\n{}"), "trailing characters at line 2 column 1"},
      {"duplicate key", Reader::mrpack,
       mrpack(R"({"formatVersion":1,"formatVersion":2,"name":"p","versionId":"1","files":[],"dependencies":{}})"),
       "duplicate field `formatVersion` at line 1 column 34"},
      {"array form", Reader::mrpack, mrpack(R"([1,"p","1",null,[],{"minecraft":"1.20.1"}])"), ""},
      {"array form too short", Reader::mrpack, mrpack(R"([1,"p","1",null,[]])"),
       "invalid length 5, expected struct MrpackIndex with 6 elements at line 1 column 19"},
      {"array form too long", Reader::mrpack, mrpack(R"([1,"p","1",null,[],{},3])"),
       "trailing characters at line 1 column 23"},
      {"env without server", Reader::mrpack,
       mrpack("{\"formatVersion\": 1, \"name\": \"p\", \"versionId\": \"1\", \"dependencies\": {},\n"
              "\"files\": [{\"path\": \"a\", \"hashes\": {}, \"downloads\": [], \"fileSize\": 1,\n"
              "\"env\": {\"client\": \"required\"}}]}"),
       "missing field `server` at line 3 column 29"},
      {"negative formatVersion", Reader::mrpack,
       mrpack(R"({"formatVersion":-1,"name":"p","versionId":"1","files":[],"dependencies":{}})"),
       "invalid value: integer `-1`, expected u32 at line 1 column 19"},
      {"formatVersion as text", Reader::mrpack,
       mrpack(R"({"formatVersion":"1","name":"p","versionId":"1","files":[],"dependencies":{}})"),
       "invalid type: string \"1\", expected u32 at line 1 column 20"},
      {"overrides null", Reader::cf,
       manifest(R"({"minecraft":{"version":"1.20.1"},"name":"p","files":[],"overrides":null})"),
       "invalid type: null, expected a string at line 1 column 72"},
      {"manifest not UTF-8", Reader::cf,
       manifest("{\"minecraft\":{\"version\":\"1.20.1\"},\"name\":\"p\xff\",\"files\":[]}"),
       "stream did not contain valid UTF-8"},
      {"loader without primary", Reader::cf,
       manifest(R"({"minecraft":{"version":"1.20.1","modLoaders":[{"id":"forge-47.2.0"}]},"name":"p","files":[]})"),
       "missing field `primary` at line 1 column 68"},
      {"encrypted entry outside the overrides", Reader::mrpack,
       mrpack(idx, {{"server-overrides/secret.txt", "s", false, true}, {"overrides/a.txt", "a"}}),
       "unsupported Zip archive: Password required to decrypt file"},
      {"encrypted entry outside the overrides", Reader::cf,
       manifest(man, {{"notes/secret.txt", "s", false, true}}),
       "unsupported Zip archive: Password required to decrypt file"},
      {"unknown compression outside the overrides", Reader::cf, unknown_method(manifest(man, {{"notes/a.txt", "a"}}), "notes/a.txt"),
       "unsupported Zip archive: Unsupported ZIP compression method (17: reserved)"},
      {"encrypted index", Reader::mrpack, make_zip({{"modrinth.index.json", idx, false, true}}),
       "unsupported Zip archive: Password required to decrypt file"},
      // The index is read before any other entry is opened.
      {"encrypted entry and a broken index", Reader::mrpack, mrpack("{}", {{"secret.txt", "s", false, true}}),
       "missing field `formatVersion` at line 1 column 2"},
      {"damaged override", Reader::mrpack, damaged_override("modrinth.index.json", idx), "Invalid checksum"},
      {"damaged override", Reader::cf, damaged_override("manifest.json", man), "Invalid checksum"},
      {"not a zip", Reader::mrpack, "a text file, not an archive, long enough to be looked at",
       "invalid Zip archive: Unrecognized archive format"},
      {"not a zip", Reader::cf, "PK\x03\x04 and then nothing a zip needs", "invalid Zip archive: Unrecognized archive format"},
      {"no file", Reader::mrpack, "", "No such file or directory (os error 2)"},
  };
  TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    auto path = dir / ("pack-" + std::to_string(n++));
    if (!c.archive.empty()) dir.write(path.filename(), c.archive);
    EXPECT_EQ(read_error(c.reader, path), c.expected) << c.what;
  }
}

TEST(PackReaders, ReadTheIndexRecords) {
  TempDir dir;
  // The document mixes both accepted forms: the first file is an object, the second an array with
  // its fields in order. Unknown keys such as game and sha256 are passed over. A repeated key
  // inside dependencies is no error, unlike a repeated field of the index, and its last value
  // stands: 1.20.1.
  auto path = dir.write("p.mrpack", mrpack(R"({
    "game": "minecraft", "formatVersion": 2, "name": "P", "versionId": "1.0", "summary": null,
    "files": [
      {"path": "mods/a.jar", "hashes": {"sha1": "ab", "sha512": "cd", "sha256": "ef"},
       "env": null, "downloads": ["https://x/a.jar", "https://y/a.jar"], "fileSize": 18446744073709551615},
      ["mods/b.jar", [null, null], ["unsupported", "required"], [], 0]
    ],
    "dependencies": {"minecraft": "1.0", "minecraft": "1.20.1", "fabric-loader": "0.15.11"}})"));
  auto pack = read_mrpack_index(path);
  MrpackIndex expected{2, "P", "1.0", std::nullopt,
                       {{"mods/a.jar", {"ab", "cd"}, std::nullopt, {"https://x/a.jar", "https://y/a.jar"}, UINT64_MAX},
                        {"mods/b.jar", {}, MrpackEnv{"unsupported", "required"}, {}, 0}},
                       {{"fabric-loader", "0.15.11"}, {"minecraft", "1.20.1"}}};
  EXPECT_EQ(pack.index, expected);
  EXPECT_TRUE(installed_on_client(pack.index.files[0]));
  EXPECT_FALSE(installed_on_client(pack.index.files[1]));
  // The file so far had two reasons to be skipped, no download and an unsupported client. With a
  // download added only the second is left, and it is enough.
  pack.index.files[1].downloads = {"https://x/b.jar"};
  EXPECT_FALSE(installed_on_client(pack.index.files[1]));  // the client does not want it
  // The comparison is exact as to case, so Unsupported is not taken for unsupported and the file
  // is installed.
  pack.index.files[1].env->client = "Unsupported";
  EXPECT_TRUE(installed_on_client(pack.index.files[1]));
}

TEST(PackReaders, ReadTheManifestRecordsWithTheirDefaults) {
  // The outer array leaves out the trailing overrides field, which then falls back to overrides;
  // files may mix arrays and objects.
  EXPECT_EQ(parse_cf_manifest(R"([{"version": "1.19.2"}, "P", [[1, 2, true], {"projectID": 3, "fileID": 4, "required": false}]])"),
            (CfManifest{{"1.19.2", {}}, "P", {{1, 2, true}, {3, 4, false}}, "overrides"}));
  auto m = parse_cf_manifest(
      R"({"minecraft": {"version": "", "modLoaders": [["forge-1", false]]}, "name": "P", "files": [], "overrides": "o"})");
  EXPECT_EQ(m, (CfManifest{{"", {{"forge-1", false}}}, "P", {}, "o"}));
  // The file also lacks fileID and required, but the bad projectID is reported because it is met
  // first. In the next check 1.0 is refused although its value is whole.
  EXPECT_EQ(error_of([] { parse_cf_manifest(R"({"minecraft": {"version": "1"}, "name": "P", "files": [{"projectID": -1}]})"); }),
            "invalid value: integer `-1`, expected u64 at line 1 column 71");
  EXPECT_EQ(error_of([] { parse_cf_manifest(R"({"minecraft": {"version": "1"}, "name": "P", "files": [{"projectID": 1.0}]})"); }),
            "invalid type: floating point `1.0`, expected u64 at line 1 column 72");
}

TEST(PackReaders, ModrinthGameAndLoader) {
  struct Case {
    std::map<std::string, std::string> deps;
    GameAndLoader expected;
  };
  // Where several loaders are named, fabric goes before quilt and forge, and neoforge before
  // forge. The map is sorted by key, so the order in the pack's document plays no part. Without a
  // game version a Forge number is left bare, and keys are matched by exact case, so Fabric-Loader
  // leaves the pack at vanilla.
  const Case cases[] = {
      {{{"minecraft", "1.20.1"}, {"fabric-loader", "0.15.11"}, {"forge", "47.2.0"}}, {"1.20.1", "fabric", "0.15.11"}},
      {{{"minecraft", "1.20.1"}, {"quilt-loader", "0.24.0"}, {"fabric-loader", "0.15.11"}}, {"1.20.1", "fabric", "0.15.11"}},
      {{{"minecraft", "1.20.1"}, {"neoforge", "20.4.1"}, {"forge", "47.2.0"}}, {"1.20.1", "neoforge", "20.4.1"}},
      {{{"minecraft", "1.20.4"}, {"quilt-loader", "0.24.0"}}, {"1.20.4", "quilt", "0.24.0"}},
      // A bare Forge number is completed with the game version, once.
      {{{"minecraft", "1.20.1"}, {"forge", "47.2.0"}}, {"1.20.1", "forge", "1.20.1-47.2.0"}},
      {{{"minecraft", "1.20.1"}, {"forge", "1.20.1-47.2.0"}}, {"1.20.1", "forge", "1.20.1-47.2.0"}},
      {{{"forge", "47.2.0"}}, {"", "forge", "47.2.0"}},
      {{{"minecraft", "1.20.1"}, {"Fabric-Loader", "0.15.11"}}, {"1.20.1", "vanilla", std::nullopt}},
      {{}, {"", "vanilla", std::nullopt}},
  };
  for (const auto& c : cases) {
    MrpackIndex index;
    index.dependencies = c.deps;
    EXPECT_EQ(mrpack_game_and_loader(index), c.expected) << testing::PrintToString(c.deps);
  }
}

TEST(PackReaders, CurseForgeGameAndLoader) {
  struct Case {
    std::string_view what;
    std::vector<CfModLoader> loaders;
    GameAndLoader expected;
  };
  // The id is split at its first dash, so neoforge-20.4.1-beta gives 20.4.1-beta. No dash gives no
  // version, a dash at the end an empty one, which for Forge is still completed to 1.20.1- with
  // nothing behind it. The primary loader is taken, or the first when none is marked, and the name
  // is put in lower case.
  const Case cases[] = {
      {"no loaders", {}, {"1.20.1", "vanilla", std::nullopt}},
      {"forge", {{"forge-47.2.0", true}}, {"1.20.1", "forge", "1.20.1-47.2.0"}},
      {"neoforge", {{"neoforge-20.4.1-beta", true}}, {"1.20.1", "neoforge", "20.4.1-beta"}},
      {"primary second", {{"fabric-0.15.0", false}, {"quilt-0.24.0", true}}, {"1.20.1", "quilt", "0.24.0"}},
      {"none primary", {{"fabric-0.15.0", false}, {"quilt-0.24.0", false}}, {"1.20.1", "fabric", "0.15.0"}},
      {"id without '-'", {{"fabric", true}}, {"1.20.1", "fabric", std::nullopt}},
      {"id ending in '-'", {{"fabric-", true}}, {"1.20.1", "fabric", ""}},
      {"forge id ending in '-'", {{"forge-", true}}, {"1.20.1", "forge", "1.20.1-"}},
      {"upper case", {{"Forge-47.2.0", true}}, {"1.20.1", "forge", "1.20.1-47.2.0"}},
  };
  for (const auto& c : cases) {
    CfManifest m{{"1.20.1", c.loaders}, "P", {}};
    EXPECT_EQ(cf_manifest_game_and_loader(m), c.expected) << c.what;
  }
  // Optional files are left out, while order and repeats are kept: the pair 1, 2 comes back twice.
  EXPECT_EQ(required_file_ids({{1, 2, true}, {3, 4, false}, {1, 2, true}}),
            (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 2}, {1, 2}}));
}

TEST(PackReaders, RealIndexesAndManifests) {
  TempDir dir;
  struct Case {
    std::string_view file;
    Reader reader;
    GameAndLoader expected;
    // For a Modrinth pack this counts all files of the index, for CurseForge only the required
    // ones.
    std::size_t files;
  };
  const Case cases[] = {
      {"modrinth/packs/create-19th_neoforge-1.21.1.modrinth.index.json", Reader::mrpack,
       {"1.21.1", "neoforge", "21.1.216"}, 105},
      {"modrinth/packs/all-the-mods_fabric-1.19.3.modrinth.index.json", Reader::mrpack,
       {"1.19.3", "fabric", "0.15.6"}, 211},
      {"modrinth/packs/the-client-mods_quilt-1.20.4.modrinth.index.json", Reader::mrpack,
       {"1.20.4", "quilt", "0.24.0"}, 21},
      {"curseforge/packs/create-sos_forge-1.19.2.manifest.json", Reader::cf, {"1.19.2", "forge", "1.19.2-43.2.8"}, 118},
      {"curseforge/packs/the-client-mods_fabric-1.18.1.manifest.json", Reader::cf, {"1.18.1", "fabric", "0.12.11"}, 21},
  };
  for (const auto& c : cases) {
    // The test data is the bare document, so each one is packed here with one override file added,
    // which is the one counted below.
    std::string text = test::test_data(c.file);
    if (c.reader == Reader::mrpack) {
      auto pack = read_mrpack_index(dir.write("p.mrpack", mrpack(text, {{"overrides/options.txt", "fov:90"}})));
      EXPECT_EQ(mrpack_game_and_loader(pack.index), c.expected) << c.file;
      EXPECT_EQ(pack.index.files.size(), c.files) << c.file;
      EXPECT_EQ(pack.overrides.size(), 1u) << c.file;
    } else {
      auto pack = read_cf_manifest(dir.write("p.zip", manifest(text, {{"overrides/options.txt", "fov:90"}})));
      EXPECT_EQ(cf_manifest_game_and_loader(pack.manifest), c.expected) << c.file;
      EXPECT_EQ(required_file_ids(pack.manifest.files).size(), c.files) << c.file;
      EXPECT_EQ(pack.overrides.size(), 1u) << c.file;
    }
  }
}

TEST(PackReaders, BlockingJobsGiveTheReadOrItsError) {
  TempDir dir;
  auto good = dir.write("p.mrpack", mrpack(std::string(index_json)));
  auto bad = dir.write("p.zip", manifest("{}"));
  runtime::Runtime rt({.workers = 1, .blocking_threads = 1});
  auto pack = rt.block_on(read_mrpack_index_blocking(good));
  EXPECT_EQ(pack.index.name, "p");
  EXPECT_EQ(error_of([&] { rt.block_on(read_cf_manifest_blocking(bad)); }), "missing field `minecraft` at line 1 column 2");
}

// An index larger than the pieces an archive arrives in, not much shrunk by deflate.
std::string long_index() {
  std::string summary;
  // Multiplying and taking the remainder gives digits with little repetition: 0, 7919, 15838 and
  // so on. About 17,000 rounds fill 96 KiB, so i * 7919 stays well within an int; a much longer
  // summary would need a wider type.
  for (int i = 0; summary.size() < 96 * 1024; ++i) summary += std::to_string(i * 7919 % 100003) + " ";
  return R"({"formatVersion":1,"name":"p","versionId":"1","summary":")" + summary +
         R"(","files":[],"dependencies":{"minecraft":"1.20.1"}})";
}

// Bytes deflate cannot shrink.
std::string noise(std::size_t n) {
  std::string out(n, '\0');
  // A xorshift generator with a fixed seed, so the bytes are the same on each run. The seed must
  // not be zero, or the state would stay zero.
  std::uint64_t x = 88172645463325252ull;
  for (auto& c : out) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = static_cast<char>(x);
  }
  return out;
}

TEST(PackReaders, LeadingIndexIsReadWhileTheArchiveArrives) {
  const std::string idx = long_index();
  struct Case {
    std::string_view what;
    std::string archive;  // written in pieces; empty: no file ever appears
    std::size_t cut;      // bytes written before the download ends
    std::optional<std::string> expected;
  };
  // The noise keeps the archive large after compression: cutting 200000 bytes off the end still
  // leaves about 100000 bytes of it behind the index, while a cut at 20000 falls inside the index.
  const std::string deflated = mrpack(idx, {{"overrides/a.txt", noise(300000)}});
  const std::string stored = make_zip({{"modrinth.index.json", idx}, {"overrides/a.txt", "x"}}, ZipMethod::store);
  const std::string later = make_zip({{"overrides/a.txt", "x"}, {"modrinth.index.json", idx}});
  const std::string encrypted = make_zip({{"modrinth.index.json", idx, false, true}});
  // std::nullopt means that the index could not be had early, not that the pack is bad: with
  // another entry first the archive is a proper one.
  const Case cases[] = {
      {"deflated, first", deflated, deflated.size(), idx},
      {"stored, first", stored, stored.size(), idx},
      {"the index has arrived, the rest not", deflated, deflated.size() - 200000, idx},
      {"another entry first", later, later.size(), std::nullopt},
      {"encrypted", encrypted, encrypted.size(), std::nullopt},
      {"no archive", std::string(200000, 'x'), 200000, std::nullopt},
      {"the download ends inside the index", deflated, 20000, std::nullopt},
      {"nothing arrives", "", 0, std::nullopt},
  };
  // An archive complete before it was first looked for is read where it was moved to.
  {
    TempDir dir;
    dir.write("pack.mrpack", deflated);
    const std::atomic<bool> ended{true};
    EXPECT_EQ(read_leading_index(dir / "pack.mrpack.part", dir / "pack.mrpack", ended), idx);
  }
  for (const auto& c : cases) {
    TempDir dir;
    const stdfs::path growing = dir / "pack.mrpack.part";
    std::atomic<bool> ended{false};
    std::thread writer([&] {
      if (!c.archive.empty()) {
        std::ofstream out(growing, std::ios::binary);
        // Small flushed pieces with a pause let the reader meet the file in unfinished states,
        // instead of only once it is complete.
        for (std::size_t at = 0; at < c.cut; at += 8192) {
          out.write(c.archive.data() + at, static_cast<std::streamsize>(std::min<std::size_t>(8192, c.cut - at)));
          out.flush();
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      }
      // Set after the block above has closed the file, so a reader that sees the flag true can
      // count on the writer having written its last byte.
      ended = true;
    });
    // The file is not moved in this loop, so the second path does not exist and the reader must
    // work from the growing one.
    const std::optional<std::string> text = read_leading_index(growing, dir / "pack.mrpack", ended);
    // Joined before the flag and the path, which the writer uses by reference, go out of scope;
    // destroying a std::thread that is still joinable would also end the program.
    writer.join();
    EXPECT_EQ(text, c.expected) << c.what;
  }
}

TEST(PackReaders, OverridesOfACompleteArchiveOnlyForTheIndexReadAhead) {
  TempDir dir;
  const std::string idx(index_json);
  const auto pack = dir.write("p.mrpack", mrpack(idx, {{"overrides/a.txt", "a"}, {"client-overrides/b.txt", "b"}}));
  // Two entries of the index's name: every reader takes the first.
  const auto twice = dir.write("twice.mrpack", make_zip({{"modrinth.index.json", idx}, {"modrinth.index.json", "{}"}}));
  const auto none = dir.write("none.mrpack", make_zip({{"overrides/a.txt", "a"}}));
  runtime::Runtime rt({.workers = 1, .blocking_threads = 1});

  const auto listed = rt.block_on(read_overrides_matching(pack, idx));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].path, "a.txt");
  EXPECT_EQ(listed[1].path, "b.txt");
  EXPECT_TRUE(rt.block_on(read_overrides_matching(twice, idx)).empty());

  // Differs from the archive's index in the name alone, q for p, which is enough to be refused.
  const std::string other = R"({"formatVersion":1,"name":"q","versionId":"1","files":[],"dependencies":{}})";
  const std::string mismatch = "invalid Zip archive: the index read during the download is not the archive's index";
  EXPECT_EQ(error_of([&] { rt.block_on(read_overrides_matching(pack, other)); }), mismatch);
  // The second entry's text does not count as a match even though the archive contains it.
  EXPECT_EQ(error_of([&] { rt.block_on(read_overrides_matching(twice, "{}")); }), mismatch);
  EXPECT_EQ(error_of([&] { rt.block_on(read_overrides_matching(none, idx)); }), "specified file not found in archive");
}

}  // namespace
}  // namespace orv::core::modpack
