/*
 * Checks that client-only mods are taken out of a server pack in place while the other entries
 * keep their stored bytes. The tests build an archive in a temporary folder, snapshot it where
 * needed, run the strip, and compare the returned names, the progress records, the entries left
 * and the folder's contents. Snapshots have to be taken before the strip, because it replaces the
 * file at the same path. Further tests cover the name rules, zip64, reversed directories, and
 * failures, after which the input must be unchanged.
 */
#include "core/modpack/server_pack.hpp"

#include "base/fs.hpp"
#include "core/archive/zip_raw.hpp"
#include "core/archive/zip_reader.hpp"
#include "support/error_of.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace orv::core::modpack {
namespace {

namespace stdfs = std::filesystem;
using records::StripProgress;
using test::error_of;
using test::make_zip;
using test::TempDir;

// What one run gave back: the bare file names it returned and the progress records it reported,
// both in the order they came.
struct Stripped {
  std::vector<std::string> removed;
  std::vector<StripProgress> records;
};

// An exception from the strip passes straight through and the collected records are lost with it,
// so tests that look at records after a failure call strip_client_mods directly.
Stripped strip(const stdfs::path& path) {
  Stripped run;
  run.removed = strip_client_mods(path, [&](const StripProgress& r) { run.records.push_back(r); });
  return run;
}

// Builds the records expected for one phase, counted from 1: steps("repacking", 2) gives
// {"repacking", 1, 2} and {"repacking", 2, 2}. A total of 0 gives an empty list.
std::vector<StripProgress> steps(const std::string& phase, std::uint32_t total) {
  std::vector<StripProgress> out;
  for (std::uint32_t i = 1; i <= total; ++i) out.push_back({phase, i, total});
  return out;
}

// Joins the expected lists of two phases, so a comparison also fixes that extracting is reported
// in full before repacking starts.
std::vector<StripProgress> operator+(std::vector<StripProgress> a, const std::vector<StripProgress>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each entry's stored bytes (local header, compressed data, descriptor) by name.
std::map<std::string, std::string> raw_entries(const stdfs::path& path) {
  // Slices are cut from the file's own bytes by offset and span, with no decompression. Comparing
  // them before and after a strip therefore shows a recompressed or altered entry, while a mere
  // shift in position makes no difference. The map loses the entry order, which names_of checks
  // instead.
  const std::string bytes = orv::fs::read_file(path);
  std::map<std::string, std::string> out;
  archive::RawZip zip(path);
  for (const auto& e : zip.entries()) out[e.name] = bytes.substr(e.offset, e.span);
  return out;
}

std::vector<std::string> names_of(const stdfs::path& path) {
  std::vector<std::string> out;
  archive::ZipReader zip(path);
  while (auto e = zip.next()) out.push_back(e->name);
  return out;
}

// Files in the folder other than the given ones.
std::vector<std::string> others_in(const stdfs::path& dir, const std::vector<std::string>& known) {
  std::vector<std::string> out;
  // Looks at this folder's own level only, but at folders and links as well as files, so a
  // leftover scratch item of whatever kind is listed.
  for (const auto& e : stdfs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
  }
  return out;
}

// The archive with its central directory records in reverse order: the entries then
// lie in the file the other way round from the directory.
std::string with_reversed_directory(std::string zip) {
  // Reads an n-byte little-endian number, highest byte first: bytes 34 12 (hex) give 0x12, then
  // 0x1234. The cast to unsigned char keeps bytes of 0x80 and above from being sign-extended into
  // the result.
  auto le = [&](std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(zip[at + i]);
    return static_cast<std::size_t>(v);
  };
  // Searches from the back because the end record lies at the tail of the archive. It holds the
  // directory's size at offset 12 and its start at offset 16, four bytes each.
  const std::size_t end = zip.rfind("PK\x05\x06");
  const std::size_t start = le(end + 16, 4), size = le(end + 12, 4);
  std::vector<std::string> records;
  for (std::size_t at = start; at < start + size;) {
    // A directory record has 46 fixed bytes, then the name, extra field and comment, whose lengths
    // stand at offsets 28, 30 and 32. With the name "a" and nothing else that makes 47 bytes.
    const std::size_t n = 46 + le(at + 28, 2) + le(at + 30, 2) + le(at + 32, 2);
    records.push_back(zip.substr(at, n));
    at += n;
  }
  std::string directory;
  for (auto r = records.rbegin(); r != records.rend(); ++r) directory += *r;
  // The reordered directory is exactly as long as the old one, so the start and size in the end
  // record still hold. The entries themselves do not move, so the offsets inside the records stay
  // right too.
  return zip.replace(start, size, directory);
}

// Repeatable pseudo-random bytes: the same seed gives the same data, and unsigned overflow wraps
// by definition. Unlike a run of one letter, such data shows when a block is copied from the wrong
// place or twice.
std::string noise(std::size_t n, std::uint64_t seed) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    out[i] = static_cast<char>(seed >> 56);
  }
  return out;
}

TEST(ServerPackNames, TopLevelModFilesAndClientOnlyPrefixes) {
  // Leading "./" may repeat and is skipped, then "mods/" must match in exact case with a file name
  // and no further slash after it. A backslash is no separator: "mods/a\b.jar" counts as a
  // top-level file, "mods\Neat.jar" does not.
  const std::vector<std::pair<std::string, bool>> top_level = {
      {"mods/jei.jar", true},           {"./mods/Neat-1.7.jar", true}, {"././mods/a.jar", true},
      {"mods/client/Neat-1.7.jar", false}, {"overrides/mods/Neat-1.7.jar", false},
      {"MODS/Neat-1.7.jar", false},     {"mods/", false},              {"./././", false},
      {"mods\\Neat.jar", false},        {"mods/a\\b.jar", true},       {"config/x.toml", false}};
  for (const auto& [name, expected] : top_level) EXPECT_EQ(is_top_level_mod_file(name), expected) << name;

  // Case is ignored and the name only has to begin with a listed prefix, so "neatcraft.jar" goes
  // along with "Neat-1.7.jar". "3dskinlayers.jar" stays because its prefix runs on past that bare
  // name. The literal with byte escapes is split in two since the "e" that follows is a hex digit
  // and would otherwise join the last escape.
  const std::vector<std::pair<std::string, bool>> client_only = {
      {"OptiFine_HD_U_I6.jar", true}, {"optifine.jar", true},      {"OPTIFINE-x.jar", true},
      {"neatcraft.jar", true},        {"Neat-1.7.jar", true},      {"jei-1.20.1.jar", false},
      {"3dskinlayers-1.0.jar", true}, {"3dskinlayers.jar", false}, {"inventoryhud.forge.jar", true},
      {"yisthereautojump.jar", true}, {"[1.8.9] Lunar Block Overlay v1.jar", true},
      {"\xE2\x84\xAA" "eymap-1.jar", true}, {"", false},            {"create-1.20.jar", false}};
  for (const auto& [name, expected] : client_only) EXPECT_EQ(is_client_only_mod(name), expected) << name;

  EXPECT_EQ(CLIENT_ONLY_MOD_PREFIXES.front(), "[1.8.9] Lunar Block Overlay v1");
  EXPECT_EQ(CLIENT_ONLY_MOD_PREFIXES.back(), "yisthereautojump");
}

TEST(ServerPackStrip, DropsClientOnlyModsAndCopiesTheRestAsStored) {
  TempDir dir;
  const auto path = dir.write("server.zip", make_zip({{"mods/OptiFine_HD_U_I6.jar", std::string(5000, 'o')},
                                                      {"mods/jei-1.20.1.jar", std::string(70000, 'j')},
                                                      {"config/x.toml", "a = 1"}}));
  const auto before = raw_entries(path);
  const Stripped run = strip(path);
  EXPECT_EQ(run.removed, std::vector<std::string>{"OptiFine_HD_U_I6.jar"});
  // Each phase has its own total: all 3 entries are counted in the first, only the 2 that are kept
  // in the second.
  EXPECT_EQ(run.records, steps("extracting", 3) + steps("repacking", 2));

  const auto after = raw_entries(path);
  EXPECT_EQ(after.size(), 2u);
  EXPECT_EQ(after.at("mods/jei-1.20.1.jar"), before.at("mods/jei-1.20.1.jar"));
  EXPECT_EQ(after.at("config/x.toml"), before.at("config/x.toml"));
  // The reader checks every CRC on the way.
  EXPECT_EQ(archive::read_entry(path, "mods/jei-1.20.1.jar", 70000), std::string(70000, 'j'));
  // The last argument is the exact length of the entry, 5 bytes for "a = 1".
  EXPECT_EQ(archive::read_entry(path, "config/x.toml", 5), "a = 1");
  EXPECT_EQ(others_in(dir.path(), {"server.zip"}), std::vector<std::string>{});
}

TEST(ServerPackStrip, EntriesAsTheNamesRuleSays) {
  TempDir dir;
  const auto path = dir.write("pack.zip", make_zip({{"./mods/Neat-1.7.jar", "n"},
                                                    {"mods/client/Neat-1.7.jar", "c"},
                                                    {"overrides/mods/Neat-1.7.jar", "o"},
                                                    {"MODS/Neat-1.7.jar", "m"},
                                                    {"mods/neatcraft.jar", "x"},
                                                    {"mods/Neat/", "", true}},
                                                   test::ZipMethod::store));
  const Stripped run = strip(path);
  // Both removed entries are reported by bare file name, without "./" or "mods/". The folder
  // "mods/Neat/" stays although its name begins like a listed mod.
  EXPECT_EQ(run.removed, (std::vector<std::string>{"Neat-1.7.jar", "neatcraft.jar"}));
  EXPECT_EQ(names_of(path), (std::vector<std::string>{"mods/client/Neat-1.7.jar", "overrides/mods/Neat-1.7.jar",
                                                      "MODS/Neat-1.7.jar", "mods/Neat/"}));
  EXPECT_EQ(run.records, steps("extracting", 6) + steps("repacking", 4));
}

// A zip64 archive made by tests/data/archives/make_zip64_server_pack.py: entry positions and
// sizes in the zip64 extra fields, the directory found through the zip64 end record.
TEST(ServerPackStrip, StripsAZip64ArchiveAndKeepsItZip64) {
  TempDir dir;
  const auto path = dir.write("server.zip", test::test_data("archives/zip64-server-pack.zip"));
  const auto before = raw_entries(path);
  // Stops the test here if the fixture was not read in full, before the lookups below depend on
  // it.
  ASSERT_EQ(before.size(), 4u);
  const Stripped run = strip(path);
  EXPECT_EQ(run.removed, std::vector<std::string>{"OptiFine_HD_U_I6.jar"});
  EXPECT_EQ(run.records, steps("extracting", 4) + steps("repacking", 3));

  const auto after = raw_entries(path);
  ASSERT_EQ(after.size(), 3u);
  // A name that was not in the input makes at() throw, so an invented entry fails the test as well
  // as a changed one.
  for (const auto& [name, bytes] : after) EXPECT_EQ(bytes, before.at(name)) << name;
  EXPECT_EQ(names_of(path), (std::vector<std::string>{"mods/jei-1.20.1.jar", "config/x.toml", "server.properties"}));
  std::string jei;
  for (int i = 0; i < 5000; ++i) jei += "jei ";
  EXPECT_EQ(archive::read_entry(path, "mods/jei-1.20.1.jar", 20000), jei);
  EXPECT_EQ(archive::read_entry(path, "server.properties", 11), "motd=zip64\n");
  const std::string bytes = orv::fs::read_file(path);
  EXPECT_NE(bytes.find("PK\x06\x06"), std::string::npos);  // the zip64 end record
  // The archive comment is the last thing in a zip file, so this shows that it was carried over to
  // the rewritten archive.
  EXPECT_TRUE(bytes.ends_with("zip64 fixture"));
}

TEST(ServerPackStrip, LeavesAnArchiveWithoutClientModsUntouched) {
  TempDir dir;
  const auto path = dir.write("server.zip", make_zip({{"mods/jei.jar", "j"}, {"config/", "", true}}));
  // Moves the time back a day, so that a rewrite with identical bytes would still show as a newer
  // time.
  const auto old_time = stdfs::last_write_time(path) - std::chrono::hours(24);
  stdfs::last_write_time(path, old_time);
  const std::string bytes = orv::fs::read_file(path);

  const Stripped run = strip(path);
  EXPECT_TRUE(run.removed.empty());
  // With nothing to remove there is no repacking phase at all, not even one that counts the kept
  // entries.
  EXPECT_EQ(run.records, steps("extracting", 2));
  EXPECT_EQ(orv::fs::read_file(path), bytes);
  EXPECT_EQ(stdfs::last_write_time(path), old_time);
}

TEST(ServerPackStrip, AnArchiveOfClientModsOnlyBecomesEmpty) {
  TempDir dir;
  const auto only = dir.write("only.zip", make_zip({{"mods/OptiFine.jar", "o"}, {"mods/Neat.jar", "n"}}));
  const Stripped run = strip(only);
  EXPECT_EQ(run.removed, (std::vector<std::string>{"OptiFine.jar", "Neat.jar"}));
  // No entry is left to copy, so no repacking record is sent. The result must still open as an
  // archive in both readers below.
  EXPECT_EQ(run.records, steps("extracting", 2));
  EXPECT_TRUE(names_of(only).empty());
  EXPECT_TRUE(archive::RawZip(only).entries().empty());

  const auto with_folder =
      dir.write("folder.zip", make_zip({{"mods/", "", true}, {"mods/OptiFine.jar", "o"}, {"mods/Neat.jar", "n"}}));
  // The folder entry is not a mod file and stays, which gives one repacking step, 1 of 1.
  EXPECT_EQ(strip(with_folder).records, steps("extracting", 3) + steps("repacking", 1));
  EXPECT_EQ(names_of(with_folder), std::vector<std::string>{"mods/"});
}

TEST(ServerPackStrip, APlantedScratchNameSurvivesAndKeepsItsBytes) {
  TempDir dir;
  const auto path = dir.write("server.zip", make_zip({{"mods/OptiFine.jar", "o"}, {"mods/jei.jar", "j"}}));
  const auto planted = dir.write("server.zip.tmp.zip", "someone else's file");
  // The link leads to the planted file, so writing through this name would overwrite that file's
  // bytes and fail the check below.
  stdfs::create_symlink(planted, dir / "pack.tmp.zip");
  strip(path);
  EXPECT_EQ(orv::fs::read_file(planted), "someone else's file");
  EXPECT_EQ(names_of(path), std::vector<std::string>{"mods/jei.jar"});
  EXPECT_EQ(others_in(dir.path(), {"server.zip", "server.zip.tmp.zip", "pack.tmp.zip"}), std::vector<std::string>{});
}

// Entries larger than the copy's buffer, runs of them between the removed ones, both with
// the directory in file order and reversed (where no two entries may be joined).
TEST(ServerPackStrip, CopiesLargeEntriesInEitherDirectoryOrder) {
  // The removed mods are third and sixth of seven, which leaves kept runs of two, two and one
  // entries. The tests store the data uncompressed, so these sizes are also the sizes in the file.
  const std::vector<test::ZipEntry> entries = {
      {"mods/jei-1.20.1.jar", noise(1'600'000, 1)}, {"world/region/r.0.0.mca", noise(2'500'000, 2)},
      {"mods/OptiFine_HD.jar", noise(1'200'000, 3)}, {"world/region/r.0.1.mca", noise(3'100'000, 4)},
      {"world/level.dat", noise(900, 5)},           {"mods/Neat-1.7.jar", noise(1'300'000, 6)},
      {"config/x.toml", "a = 1"}};
  const std::vector<std::string> kept_in_file_order = {"mods/jei-1.20.1.jar", "world/region/r.0.0.mca",
                                                       "world/region/r.0.1.mca", "world/level.dat", "config/x.toml"};
  for (const bool reversed : {false, true}) {
    TempDir dir;
    std::string zip = make_zip(entries, test::ZipMethod::store);
    if (reversed) zip = with_reversed_directory(zip);
    const auto path = dir.write("server.zip", zip);
    const auto before = raw_entries(path);
    const Stripped run = strip(path);
    std::vector<std::string> removed = {"OptiFine_HD.jar", "Neat-1.7.jar"};
    // Removed names come in directory order, not in the order of the data in the file, so the
    // expected list turns round with the directory.
    if (reversed) std::reverse(removed.begin(), removed.end());
    EXPECT_EQ(run.removed, removed);
    EXPECT_EQ(run.records, steps("extracting", 7) + steps("repacking", 5));

    auto names = kept_in_file_order;
    if (reversed) std::reverse(names.begin(), names.end());
    EXPECT_EQ(names_of(path), names) << reversed;
    const auto after = raw_entries(path);
    ASSERT_EQ(after.size(), 5u);
    for (const auto& [name, bytes] : after) EXPECT_EQ(bytes, before.at(name)) << name << reversed;
    for (const auto& e : entries) {
      // The list still holds the two removed mods; they are skipped here, and the rest are read
      // back and compared with their source data.
      if (after.count(e.name)) {
        EXPECT_EQ(archive::read_entry(path, e.name, e.data.size()), e.data) << e.name;
      }
    }
    EXPECT_EQ(others_in(dir.path(), {"server.zip"}), std::vector<std::string>{});
  }
}

TEST(ServerPackStrip, AFailureLeavesTheInputAsItWasAndNoScratchBehind) {
  // A small archive, and one whose copy is well under way (past its first writeback).
  std::vector<test::ZipEntry> large = {{"mods/OptiFine.jar", "o"}};
  for (int i = 0; i < 5; ++i) large.push_back({"world/r." + std::to_string(i) + ".mca", noise(3'000'000, i)});
  // The number is the repacking record at which the callback throws. It equals the count of kept
  // entries, 2 and 5, so the failure comes at the last record, and the input may not be replaced
  // before that call has returned.
  const std::vector<std::pair<std::string, int>> cases = {
      {make_zip({{"mods/OptiFine.jar", "o"}, {"mods/jei.jar", "j"}, {"a", "b"}}), 2},
      {make_zip(large, test::ZipMethod::store), 5}};
  for (const auto& [zip, stop_at] : cases) {
    TempDir dir;
    const auto path = dir.write("server.zip", zip);
    int repacked = 0;
    const std::string error = error_of([&] {
      strip_client_mods(path, [&](const StripProgress& r) {
        // The phase is tested first, so extracting records do not advance the counter. Throwing
        // from the callback ends the strip in the middle of its work, and the message must reach
        // the caller unchanged.
        if (r.phase == "repacking" && ++repacked == stop_at) throw Error("stopped");
      });
    });
    EXPECT_EQ(error, "stopped");
    EXPECT_EQ(orv::fs::read_file(path), zip);
    EXPECT_EQ(others_in(dir.path(), {"server.zip"}), std::vector<std::string>{});
  }
}

TEST(ServerPackStrip, RefusesWhatItCannotReadBeforeAnyRecord) {
  TempDir dir;
  std::string damaged = make_zip({{"mods/OptiFine.jar", "o"}, {"mods/jei.jar", "j"}});
  // The directory and end record stay intact, so the archive can still be listed; the damage is
  // only found when the local header itself is read.
  damaged[0] = 'X';  // the first local header
  // Cutting at 40 bytes loses the end record: the local header with its one-letter name takes 31
  // bytes and the directory record another 47, so the end record starts well beyond the cut.
  const std::vector<std::pair<stdfs::path, std::string>> cases = {
      {dir / "missing.zip", "No such file or directory (os error 2)"},
      {dir.write("text.zip", "not an archive at all, just text"), "invalid Zip archive: no end of central directory record"},
      {dir.write("cut.zip", make_zip({{"a", "b"}}).substr(0, 40)), "invalid Zip archive: no end of central directory record"},
  };
  for (const auto& [path, text] : cases) {
    std::vector<StripProgress> records;
    EXPECT_EQ(error_of([&] { strip_client_mods(path, [&](const StripProgress& r) { records.push_back(r); }); }), text)
        << path;
    EXPECT_TRUE(records.empty());
  }
  const auto bad = dir.write("bad.zip", damaged);
  EXPECT_EQ(error_of([&] { strip(bad); }), "invalid Zip archive: damaged local file header");
  // The refusal must also leave the damaged file byte for byte as it was.
  EXPECT_EQ(orv::fs::read_file(bad), damaged);
}

}  // namespace
}  // namespace orv::core::modpack
