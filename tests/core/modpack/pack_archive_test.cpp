/*
 * Builds small archives and checks which entries count as a pack's overrides, how they are listed
 * and how they land in an instance folder. A reader or header walk first turns the archive into a
 * list of override files; extraction then takes that list together with the same archive, and of
 * two entries with the same path the later one in the list wins. The tests also cover paths that
 * would leave the folder, links already planted in it, and extraction split into parts that must
 * add up to one full walk.
 */
#include "core/modpack/pack_archive.hpp"

#include "base/file_inside.hpp"
#include "base/fs.hpp"
#include "core/modpack/cf_manifest.hpp"
#include "core/modpack/mrpack.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_file.hpp"

#include <gtest/gtest.h>

#include <set>

namespace orv::core::modpack {
namespace {

namespace stdfs = std::filesystem;
using test::make_zip;
using test::TempDir;
using test::ZipEntry;

const std::string index_json = R"({"formatVersion":1,"name":"p","versionId":"1","files":[],"dependencies":{}})";

std::vector<std::string> paths_of(const std::vector<OverrideFile>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.path);
  return out;
}

// Every file and link below `dir`, relative to it.
std::set<std::string> tree(const stdfs::path& dir) {
  // Plain directories are left out, so an empty one goes unnoticed, while a link to a directory is
  // listed and, by the iterator's default, not entered.
  std::set<std::string> out;
  for (const auto& e : stdfs::recursive_directory_iterator(dir))
    if (!e.is_directory() || e.is_symlink()) out.insert(stdfs::relative(e.path(), dir).string());
  return out;
}

TEST(PackOverrides, ModrinthClientOverridesComeAfterTheOverrides) {
  TempDir dir;
  // Only entries below the top-level folders overrides and client-overrides count: another case, a
  // longer name, a nested folder or a file called overrides itself does not match, and directory
  // entries are not listed.
  auto archive = dir.write("p.mrpack", make_zip({
                                           {"overrides/", "", true},
                                           {"overrides/config/", "", true},
                                           {"client-overrides/options.txt", "fov:110"},
                                           {"overrides/config/a.toml", "a = 1"},
                                           {"modrinth.index.json", index_json},
                                           {"overrides/options.txt", "fov:70"},
                                           {"server-overrides/server.properties", "motd=x"},
                                           {"Overrides/upper.txt", "no"},
                                           {"overridesX/near.txt", "no"},
                                           {"overrides", "a file named like the folder"},
                                           {"pack/overrides/deep.txt", "no"},
                                       }));
  auto pack = read_mrpack_index(archive);
  // Each record holds the path below the override folder, the entry's zero-based position in the
  // archive and its size: config/a.toml is entry 3 with the 5 bytes of a = 1. The client file is
  // entry 2, ahead of the others in the archive, yet is listed last because the order goes by
  // folder first.
  EXPECT_EQ(pack.overrides, (std::vector<OverrideFile>{{"config/a.toml", 3, 5}, {"options.txt", 5, 6}, {"options.txt", 2, 7}}));

  auto instance = dir / "instance";
  extract_overrides(archive, pack.overrides, instance);
  EXPECT_EQ(tree(instance), (std::set<std::string>{"config/a.toml", "options.txt"}));
  EXPECT_EQ(fs::read_file(instance / "options.txt"), "fov:110");
  EXPECT_EQ(fs::read_file(instance / "config/a.toml"), "a = 1");
}

TEST(PackOverrides, CurseForgeTakesTheFolderItsManifestNames) {
  TempDir dir;
  // The manifest names custom, so the usual overrides folder is ignored altogether, and custom2
  // shows that the whole folder name has to match.
  auto archive = dir.write("p.zip", make_zip({
                                        {"manifest.json", R"({"minecraft":{"version":"1.20.1"},"name":"p","files":[],"overrides":"custom"})"},
                                        {"overrides/ignored.txt", "no"},
                                        {"custom/config/b.json", "{}"},
                                        {"custom2/near.txt", "no"},
                                    }));
  auto pack = read_cf_manifest(archive);
  EXPECT_EQ(paths_of(pack.overrides), std::vector<std::string>{"config/b.json"});

  // Without an overrides key the folder is called overrides.
  auto plain = dir.write("q.zip", make_zip({{"manifest.json", R"({"minecraft":{"version":"1.20.1"},"name":"p","files":[]})"},
                                            {"overrides/kept.txt", "yes"}}));
  EXPECT_EQ(paths_of(read_cf_manifest(plain).overrides), std::vector<std::string>{"kept.txt"});

  // A folder name ending in '/' makes a prefix no entry begins with.
  auto slash = dir.write("r.zip", make_zip({{"manifest.json", R"({"minecraft":{"version":"1"},"name":"p","files":[],"overrides":"overrides/"})"},
                                            {"overrides/kept.txt", "yes"}}));
  EXPECT_TRUE(read_cf_manifest(slash).overrides.empty());
}

TEST(PackOverrides, PathsNeverLeaveTheInstanceFolder) {
  TempDir dir;
  // Unusable entries are left out of the list without failing the read. That covers .. steps, even
  // where they come after a real folder name as in a/../../escaped.txt, drive letters with and
  // without a backslash, a leading slash or backslash, and a . part.
  auto archive = dir.write("p.mrpack", make_zip({
                                           {"modrinth.index.json", index_json},
                                           {"overrides/../escaped.txt", "x"},
                                           {"overrides/a/../../escaped.txt", "x"},
                                           {"overrides/C:\\escaped.txt", "x"},
                                           {"overrides/C:escaped.txt", "x"},
                                           {"overrides/\\escaped.txt", "x"},
                                           {"overrides//escaped.txt", "x"},
                                           {"overrides/./escaped.txt", "x"},
                                           {"overrides/config\\sub\\b.txt", "backslashes part folders"},
                                           {"overrides/ok.txt", "ok"},
                                       }));
  auto pack = read_mrpack_index(archive);
  EXPECT_EQ(paths_of(pack.overrides), (std::vector<std::string>{"config/sub/b.txt", "ok.txt"}));

  auto instance = dir / "instances/one";
  extract_overrides(archive, pack.overrides, instance);
  // Lists the whole temporary folder rather than the instance alone, so a file that escaped to a
  // neighbouring folder would appear.
  EXPECT_EQ(tree(dir.path()), (std::set<std::string>{"p.mrpack", "instances/one/config/sub/b.txt", "instances/one/ok.txt"}));

  // Paths of pack files from the index: a NUL part is refused like the rest.
  auto index = parse_mrpack_index(
      R"({"formatVersion":1,"name":"p","versionId":"1","dependencies":{},"files":[
         {"path":"mods/a\u0000.jar","hashes":{},"downloads":[],"fileSize":1},
         {"path":"/etc/a.jar","hashes":{},"downloads":[],"fileSize":1},
         {"path":"mods\\b.jar","hashes":{},"downloads":[],"fileSize":1}]})");
  // The parser turns the escape into a real NUL and lets all three paths through; the check comes
  // only in join_inside, so a caller has to handle std::nullopt before using such a path.
  EXPECT_EQ(fs::join_inside(instance, index.files[0].path), std::nullopt);
  EXPECT_EQ(fs::join_inside(instance, index.files[1].path), std::nullopt);
  EXPECT_EQ(fs::join_inside(instance, index.files[2].path), instance / "mods/b.jar");
}

TEST(PackOverrides, LinksPlantedInTheInstanceAreReplacedNotFollowed) {
  TempDir dir;
  auto outside = dir / "outside";
  auto victim = dir.write("outside/victim.txt", "keep");
  auto instance = dir / "instance";
  stdfs::create_directories(instance);
  // Three kinds of link are tried: to a folder, to an existing file, and to a target that does not
  // exist. The last needs a look at the link itself, as a plain existence check follows it and
  // finds nothing.
  stdfs::create_directory_symlink(outside, instance / "config");
  stdfs::create_symlink(victim, instance / "options.txt");
  stdfs::create_symlink(dir / "outside/nowhere.txt", instance / "dangling.txt");

  auto archive = dir.write("p.mrpack", make_zip({{"modrinth.index.json", index_json},
                                                 {"overrides/config/a.toml", "a = 1"},
                                                 {"overrides/options.txt", "fov:70"},
                                                 {"overrides/dangling.txt", "new"}}));
  extract_overrides(archive, read_mrpack_index(archive).overrides, instance);

  // Nothing new may turn up here, including nowhere.txt, which writing through the dangling link
  // would have created.
  EXPECT_EQ(tree(outside), std::set<std::string>{"victim.txt"});
  EXPECT_EQ(fs::read_file(victim), "keep");
  EXPECT_FALSE(stdfs::is_symlink(instance / "config"));
  EXPECT_FALSE(stdfs::is_symlink(instance / "options.txt"));
  EXPECT_EQ(fs::read_file(instance / "config/a.toml"), "a = 1");
  EXPECT_EQ(fs::read_file(instance / "options.txt"), "fov:70");
  EXPECT_EQ(fs::read_file(instance / "dangling.txt"), "new");

  // A pack file's folder, made ready for its download.
  stdfs::create_directory_symlink(outside, instance / "mods");
  // prepare_inside goes further than join_inside: besides building the path it puts a real folder
  // in place of the link, so a download to that path stays inside the instance.
  EXPECT_EQ(fs::prepare_inside(instance, "mods\\a.jar"), instance / "mods/a.jar");
  // symlink_status looks at the entry itself; status would follow a link and report a directory as
  // well.
  EXPECT_TRUE(stdfs::is_directory(stdfs::symlink_status(instance / "mods")));
  EXPECT_EQ(fs::prepare_inside(instance, "mods/../../a.jar"), std::nullopt);
  EXPECT_EQ(tree(outside), std::set<std::string>{"victim.txt"});
}

// The walks an installer runs while the pack's files download: the names from the
// headers alone, then the whole archive checked and the overrides written in parts.
TEST(PackOverrides, CheckedWalksInPartsWriteWhatOneWalkWrites) {
  TempDir dir;
  // options.txt occurs in both override folders, and the client's copy has to win however the
  // entries are divided.
  std::vector<ZipEntry> entries = {{"modrinth.index.json", index_json},
                                   {"overrides/options.txt", "fov:70"},
                                   {"overrides/../escaped.txt", "x"},
                                   {"overrides/big.zip", std::string(300000, 'b')},
                                   {"server-overrides/server.properties", "motd=x"},
                                   {"client-overrides/options.txt", "fov:110"}};
  for (int i = 0; i < 12; ++i) entries.push_back({"overrides/config/c" + std::to_string(i) + ".toml", std::to_string(i)});
  auto archive = dir.write("p.mrpack", make_zip(entries));
  const auto listed = list_override_headers(archive, mrpack_override_folders());
  ASSERT_EQ(listed, read_mrpack_index(archive).overrides);

  auto whole = dir / "whole";
  extract_overrides(archive, listed, whole);
  // The archive has 18 entries, so with 20 parts there are more parts than entries, and a part
  // with nothing to do must not be an error.
  for (std::size_t parts : {1u, 3u, 20u}) {
    auto instance = dir / ("parts-" + std::to_string(parts));
    for (std::size_t part = 0; part < parts; ++part)
      check_and_extract_overrides(archive, mrpack_override_folders(), listed, listed, instance, part, parts);
    EXPECT_EQ(tree(instance), tree(whole)) << parts;
    EXPECT_EQ(fs::read_file(instance / "options.txt"), "fov:110") << parts;
    EXPECT_EQ(fs::read_file(instance / "big.zip"), std::string(300000, 'b')) << parts;
  }
  EXPECT_FALSE(stdfs::exists(dir / "escaped.txt"));

  // Only the files asked for are written; the others are still read.
  auto some = dir / "some";
  // The third argument is the full list, the fourth the files to write. front() is the copy from
  // overrides, so the result is fov:70 and the client's copy is not written over it.
  check_and_extract_overrides(archive, mrpack_override_folders(), listed, {listed.front()}, some);
  EXPECT_EQ(tree(some), std::set<std::string>{"options.txt"});
  EXPECT_EQ(fs::read_file(some / "options.txt"), "fov:70");
}

// A damaged or unreadable entry anywhere fails exactly one part, with the reader's text;
// the header walk opens nothing, so it does not fail.
TEST(PackOverrides, CheckedWalksFindWhatTheFullReadFinds) {
  std::string damaged = make_zip({{"modrinth.index.json", index_json}, {"overrides/config/a.txt", std::string(256, 'a')}},
                                 test::ZipMethod::store);
  // Stored data appears in the archive as it is, so the run of 256 letters can be found and one
  // byte in it changed. The length stays right and only the checksum no longer fits.
  damaged[damaged.find(std::string(256, 'a')) + 100] = 'b';
  std::string unknown = make_zip({{"modrinth.index.json", index_json}, {"notes/a.txt", "a"}, {"overrides/b.txt", "b"}});
  test::set_zip_method(unknown, "notes/a.txt", 17);
  const struct {
    const char* what;
    std::string archive;
    std::string expected;
  } cases[] = {
      {"damaged override", damaged, "Invalid checksum"},
      {"encrypted entry outside the overrides",
       make_zip({{"modrinth.index.json", index_json}, {"server-overrides/secret.txt", "s", false, true}, {"overrides/a.txt", "a"}}),
       "unsupported Zip archive: Password required to decrypt file"},
      {"unknown compression outside the overrides", unknown,
       "unsupported Zip archive: Unsupported ZIP compression method (17: reserved)"},
  };
  TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    auto archive = dir.write("p-" + std::to_string(n++) + ".mrpack", c.archive);
    std::string full_error;
    try {
      read_mrpack_index(archive);
    } catch (const std::exception& e) {
      full_error = e.what();
    }
    EXPECT_EQ(full_error, c.expected) << c.what;
    // Stands outside any try block, since listing the headers must succeed for all three archives.
    const auto listed = list_override_headers(archive, mrpack_override_folders());
    std::vector<std::string> errors;
    for (std::size_t part = 0; part < 3; ++part) {
      try {
        check_and_extract_overrides(archive, mrpack_override_folders(), listed, listed, dir / "instance", part, 3);
      } catch (const std::exception& e) {
        errors.push_back(e.what());
      }
    }
    // One element means that one part met the bad entry and the other two finished; an empty or
    // longer list fails.
    EXPECT_EQ(errors, std::vector<std::string>{c.expected}) << c.what;
  }
}

}  // namespace
}  // namespace orv::core::modpack
