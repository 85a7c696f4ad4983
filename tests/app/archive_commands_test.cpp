// Instance export and import through the test shell, with archives made by the
// exporter and hostile ones made by hand.
#include "app/test_shell.hpp"
#include "base/fs.hpp"
#include "core/archive/zip_reader.hpp"
#include "core/instance/archive.hpp"
#include "core/instance/names.hpp"
#include "db/queries/instance.hpp"
#include "support/error_of.hpp"
#include "support/zip_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <cstdlib>
#include <map>
#include <random>
#include <regex>
#include <set>

namespace orv::app {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace stdfs = std::filesystem;

// Takes a date and time with offset +00:00 and, if there is a fraction, exactly 3, 6 or 9 digits
// of it. A trailing "Z" or a space instead of "T" does not match.
constexpr const char* kRfc3339 = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)";

// The same seed and length give the same bytes on each run, so a failure can be repeated, while
// different seeds give the files different contents, so two swapped files would show. Each 32-bit
// draw gives one char, its low byte.
std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(rng());
  return out;
}

// Tests pass paths such as config/sodium/options.json without making the folders first, so this
// relies on write_atomic creating missing parents.
void write(const stdfs::path& file, const std::string& content) { fs::write_atomic(file, content); }
std::string read(const stdfs::path& file) { return fs::read_file(file); }

// Every entry below `dir`: folders end in '/', links in '@'.
std::set<std::string> tree(const stdfs::path& dir) {
  // A set, because directory order is not fixed. Errors go to `ec` and do not throw: a missing
  // `dir` gives an empty set, and an error during the walk ends it with what was found so far. The
  // iterator does not follow folder links by default, so nothing behind a link is listed.
  std::set<std::string> out;
  std::error_code ec;
  for (stdfs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string rel = it->path().lexically_relative(dir).generic_string();
    // The link test has to come first: is_directory() follows links, so a link to a folder would
    // otherwise be listed as "shortcut/" and not as "shortcut@".
    if (it->is_symlink()) {
      out.insert(rel + "@");
    } else {
      out.insert(it->is_directory() ? rel + "/" : rel);
    }
  }
  return out;
}

std::vector<json> records_of(const test::TestShell& shell, const std::string& channel) {
  std::vector<json> out;
  for (const auto& text : shell.channel_records(channel)) out.push_back(json::parse(text));
  return out;
}

// Progress from {0, total} to {total, total}, never going back.
void expect_progress(const std::vector<json>& records, std::uint64_t total) {
  // front() and back() below need at least one record. A failing ASSERT leaves just this helper;
  // the calling test goes on.
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front(), json({{"current", 0}, {"total", total}}));
  EXPECT_EQ(records.back(), json({{"current", total}, {"total", total}}));
  // Starts at 1, since each record is compared with the one before it. Equal neighbours are
  // allowed, so a repeated value is not an error, but the total may not change on the way.
  for (std::size_t i = 1; i < records.size(); ++i) {
    EXPECT_GE(records[i]["current"], records[i - 1]["current"]);
    EXPECT_EQ(records[i]["total"], total);
  }
}

// The name goes through JSON quoting, which for the names used here is also a valid TOML string:
// a\b is written as "a\\b" and read back as a\b. The id is the same in each archive made from this
// text, so imports of them cannot keep it and stay distinct.
std::string instance_file(const std::string& name) {
  return "id = \"0f0f0f0f-0000-4000-8000-000000000000\"\nname = " + json(name).dump() +
         "\nminecraftVersion = \"1.20.1\"\nloader = \"vanilla\"\nmemoryMinMb = 512\nmemoryMaxMb = 2048\n"
         "extraJvmArgs = []\nextraGameArgs = []\nicon = \"default\"\nnotes = \"\"\nplaytimeSeconds = 99\n"
         "createdAt = \"2024-01-01 00:00:00\"\n";
}

// Googletest builds a new fixture for each test, so each one starts with its own shell, database
// and folders. The helpers go through the shell's commands, as the front end would; db() and
// instances() reach past them to set up or check what no reply shows.
class ArchiveCommands : public ::testing::Test {
 protected:
  json create(const std::string& name) {
    // Uses EXPECT because ASSERT needs a void function. After a failure the caller gets a null
    // json, and turning its "id" into a string throws, which ends the test there.
    auto reply = shell_.call("create_instance", {{"req",
                                                  {{"name", name},
                                                   {"minecraftVersion", "1.20.1"},
                                                   {"loader", "fabric"},
                                                   {"loaderVersion", "0.15.11"},
                                                   {"memoryMinMb", 1024},
                                                   {"memoryMaxMb", 6144},
                                                   {"icon", nullptr}}}});
    EXPECT_TRUE(reply.ok) << reply.body;
    return reply.ok ? json::parse(reply.body) : json();
  }

  Reply export_to(const std::string& id, const stdfs::path& dest, std::string channel = "") {
    // An empty channel means the caller does not care about progress. Tests that check the records
    // open the channel themselves and pass it in.
    if (channel.empty()) channel = shell_.open_channel();
    return shell_.call("export_instance", {{"id", id}, {"destPath", dest.string()}, {"channel", channel}});
  }
  Reply import_from(const stdfs::path& src, std::string channel = "") {
    if (channel.empty()) channel = shell_.open_channel();
    return shell_.call("import_instance", {{"srcPath", src.string()}, {"channel", channel}});
  }
  stdfs::path archive(const std::string& file, const std::vector<test::ZipEntry>& entries,
                      test::ZipMethod method = test::ZipMethod::deflate) {
    return write_bytes(file, test::make_zip(entries, method));
  }
  // Takes the bytes as they are, so a test can damage an archive after make_zip() or use content
  // that is no zip at all.
  stdfs::path write_bytes(const std::string& file, const std::string& bytes) {
    const stdfs::path path = archives_ / file;
    write(path, bytes);
    return path;
  }

  std::vector<std::string> names() {
    auto reply = shell_.call("list_instances");
    EXPECT_TRUE(reply.ok) << reply.body;
    std::vector<std::string> out;
    for (const auto& i : json::parse(reply.body)) out.push_back(i.at("name"));
    // Sorted so that tests do not depend on the order list_instances gives. Duplicates stay
    // visible because this is a vector.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::set<std::string> instance_folders() const {
    // There is no filter by type, so a stray file or an unfinished folder left by an import shows
    // up too. With `ec`, a missing instances folder gives the empty set and does not throw.
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(instances(), ec)) out.insert(e.path().filename().string());
    return out;
  }
  stdfs::path instances() const { return shell_.data_dir() / "instances"; }
  db::Pool& db() const { return *shell_.state()->db; }

  // Source archives have a folder of their own, so that tests can compare the whole of `outside_`
  // with an exact list. `shell_` is declared last and therefore destroyed first, while the folders
  // still exist.
  test::TempDir archives_{"orvikan-archives"};
  test::TempDir outside_{"orvikan-outside"};  // the player's other files
  test::TestShell shell_;
};

// Fills in the fields and folders of one instance, exports it, checks the entry list, imports the
// archive next to the original and compares both the record and the files on disk.
TEST_F(ArchiveCommands, ExportThenImportRestoresEveryFileAndField) {
  json made = create("Welt ä");
  const std::string id = made["id"];
  // The request is the created record without the keys erased below. Playtime and the modpack
  // fields are set straight in the database afterwards.
  json req = made;
  for (const char* key : {"playtimeSeconds", "lastPlayed", "createdAt", "modpackSource", "modpackProjectId",
                          "modpackVersionId"})
    req.erase(key);
  req.update({{"extraJvmArgs", {"-Xss4M", "-Dname=\"x\""}},
              {"extraGameArgs", {"--demo"}},
              {"resolutionWidth", 1280},
              {"resolutionHeight", 720},
              {"javaOverride", "/opt/java/bin/java"},
              {"notes", "Zeile eins\nZeile zwei"}});
  ASSERT_TRUE(shell_.call("update_instance", {{"req", req}}).ok);
  db::db_add_playtime(db(), id, 3600, "2025-05-01T10:00:00+00:00");
  auto row = *db::db_get_instance(db(), id);
  row.modpack_source = "modrinth";
  row.modpack_project_id = "AANobbMI";
  row.modpack_version_id = "v1";
  db::db_update_instance(db(), row);
  // Read again only after the direct database writes, so that `original` holds the playtime and
  // modpack values the import is compared with.
  json original = json::parse(shell_.call("get_instance", {{"id", id}}).body);

  const stdfs::path dir = instances() / "Welt ä";
  // The contents differ on purpose: random bytes that hardly compress, a long run of zeros
  // followed by random data, an empty file, and non-ASCII text in both a name and a body.
  const std::map<std::string, std::string> files = {
      {"mods/sodium.jar", random_bytes(300 * 1024, 1)},
      {"config/sodium/options.json", "{\"quality\": \"fancy\"}"},
      {"config/Umlaut ä.txt", "ä ö ü"},
      {"saves/Welt/level.dat", random_bytes(5000, 2)},
      {"saves/Welt/region/r.0.0.mca", std::string(64 * 1024, '\0') + random_bytes(4096, 3)},
      {"resourcepacks/pack.zip", random_bytes(2000, 4)},
      {"shaderpacks/shader.zip", random_bytes(3000, 5)},
      {"config/empty.txt", ""},
  };
  for (const auto& [rel, content] : files) write(dir / rel, content);
  // An empty folder can survive only through a folder entry of its own, as no file path implies
  // it.
  stdfs::create_directories(dir / "saves/Welt/datapacks");
  // Not part of an archive: other folders, files beside them, and links.
  write(dir / "logs/latest.log", "log");
  write(dir / "screenshots/shot.png", "png");
  write(dir / "options.txt", "fov:90");
  write(outside_ / "secret.txt", "secret");
  // One link to a file and one to a folder, both inside folders that are exported. Neither may
  // appear as an entry, nor may the content behind it.
  stdfs::create_symlink(outside_ / "secret.txt", dir / "config/secret.txt");
  stdfs::create_directory_symlink(outside_.path(), dir / "saves/elsewhere");

  const stdfs::path dest = outside_ / "Welt.zip";
  auto exporting = shell_.open_channel();
  ASSERT_EQ(export_to(id, dest, exporting), Reply::value("null"));
  // instance.toml, 9 folders, 8 files.
  expect_progress(records_of(shell_, exporting), 18);
  // The exact list also shows that no temporary file stays beside the finished archive.
  EXPECT_EQ(tree(outside_.path()), (std::set<std::string>{"Welt.zip", "secret.txt"}));

  std::set<std::string> entries;
  core::archive::ZipReader zip(dest);
  while (auto entry = zip.next()) entries.insert(entry->name);
  // Folders have entries of their own, with a trailing slash. With the 8 files added below this
  // gives the 18 entries that the progress total counted.
  std::set<std::string> expected = {"instance.toml", "mods/", "config/", "config/sodium/", "saves/", "saves/Welt/",
                                    "saves/Welt/region/", "saves/Welt/datapacks/", "resourcepacks/", "shaderpacks/"};
  for (const auto& [rel, content] : files) expected.insert(rel);
  EXPECT_EQ(entries, expected);
  // Other zip programs read it too.
  EXPECT_EQ(std::system(("unzip -tqq '" + dest.string() + "' >/dev/null").c_str()), 0);

  // The name is taken: the first free one with a number.
  auto importing = shell_.open_channel();
  auto reply = import_from(dest, importing);
  ASSERT_TRUE(reply.ok) << reply.body;
  json imported = json::parse(reply.body);
  expect_progress(records_of(shell_, importing), 18);
  EXPECT_EQ(imported["name"], "Welt ä (2)");
  EXPECT_NE(imported["id"], original["id"]);
  EXPECT_EQ(imported["playtimeSeconds"], 0);
  EXPECT_EQ(imported["icon"], "default");
  EXPECT_TRUE(std::regex_match(imported["createdAt"].get<std::string>(), std::regex(kRfc3339))) << imported;
  // These five fields may differ from the original, so they are overwritten with its values. One
  // comparison then covers all other keys, including ones added to the record later.
  json same = imported;
  for (const char* key : {"id", "name", "playtimeSeconds", "icon", "createdAt"}) same[key] = original[key];
  EXPECT_EQ(same, original);
  json stored = json::parse(shell_.call("get_instance", {{"id", imported["id"]}}).body);
  // createdAt is left out of this comparison; the reply's own value was matched against kRfc3339
  // above.
  stored["createdAt"] = imported["createdAt"];
  EXPECT_EQ(stored, imported);

  const stdfs::path copy = instances() / "Welt ä (2)";
  std::set<std::string> want;
  for (const auto& [rel, content] : files) {
    want.insert(rel);
    EXPECT_EQ(read(copy / rel), content) << rel;
  }
  // screenshots/, logs/ and natives/ are not in the archive; a new instance folder comes with
  // them. logs/ has to be empty, because latest.log was not exported.
  for (const char* folder : {"mods/", "config/", "config/sodium/", "saves/", "saves/Welt/", "saves/Welt/region/",
                             "saves/Welt/datapacks/", "resourcepacks/", "shaderpacks/", "screenshots/", "logs/",
                             "natives/"})
    want.insert(folder);
  want.insert("instance.toml");
  EXPECT_EQ(tree(copy), want);
  // The file in the new folder has to carry the new id, name and playtime, not the text that was
  // in the archive.
  auto file = toml::parse_file((copy / "instance.toml").string());
  EXPECT_EQ(file["id"].value<std::string>(), imported["id"].get<std::string>());
  EXPECT_EQ(file["name"].value<std::string>(), "Welt ä (2)");
  EXPECT_EQ(file["playtimeSeconds"].value<std::int64_t>(), 0);

  // "Welt ä" and "Welt ä (2)" are taken, so the next number is 3. Deleting the original frees the
  // plain name, and the import after that takes it again.
  ASSERT_EQ(json::parse(import_from(dest).body)["name"], "Welt ä (3)");
  ASSERT_TRUE(shell_.call("delete_instance", {{"id", id}}).ok);
  ASSERT_EQ(json::parse(import_from(dest).body)["name"], "Welt ä");
  EXPECT_EQ(names(), (std::vector<std::string>{"Welt ä", "Welt ä (2)", "Welt ä (3)"}));
  EXPECT_EQ(read(outside_ / "secret.txt"), "secret");
}

TEST_F(ArchiveCommands, ExportRefusesItsOwnFolderAndReplacesOnlyTheDestination) {
  const std::string id = create("Solo")["id"];
  const stdfs::path dir = instances() / "Solo";
  write(dir / "mods/a.jar", "jar");
  // A path through this link looks as if it were outside the instance but resolves into it, so
  // comparing path texts would not be enough. The error still quotes the path as it was given.
  stdfs::create_directory_symlink(dir, outside_ / "shortcut");

  for (const auto& dest : {dir / "backup.zip", dir / "mods/backup.zip", outside_ / "shortcut/backup.zip"}) {
    EXPECT_EQ(export_to(id, dest),
              Reply::error("Das Archiv kann nicht im Ordner der Instance selbst gespeichert werden: " + dest.string()));
  }
  // Refused exports leave nothing behind, not even a partial file. The list also shows what a new
  // instance folder holds: there is no shaderpacks/ until something puts it there.
  EXPECT_EQ(tree(dir), (std::set<std::string>{"instance.toml", "mods/", "mods/a.jar", "config/", "saves/",
                                              "screenshots/", "logs/", "natives/", "resourcepacks/"}));
  EXPECT_EQ(export_to("nope", outside_ / "x.zip"), Reply::error("Instance nope not found"));
  // Export does not create the destination's folder. Only the start of the text is compared, as
  // the reason after it comes from below the command.
  auto missing = export_to(id, outside_ / "missing/x.zip");
  EXPECT_FALSE(missing.ok);
  EXPECT_THAT(missing.body, StartsWith("failed to write " + (outside_ / "missing/x.zip").string() + ": "));

  // An old archive is replaced whole; a link at the destination is replaced, not written through.
  write(outside_ / "old.zip", "old");
  write(outside_ / "victim.txt", "victim");
  // Writing through this link would overwrite victim.txt, whose content is checked after both
  // exports.
  stdfs::create_symlink(outside_ / "victim.txt", outside_ / "link.zip");
  for (const char* name : {"old.zip", "link.zip"}) {
    ASSERT_EQ(export_to(id, outside_ / name), Reply::value("null")) << name;
    EXPECT_FALSE(stdfs::is_symlink(outside_ / name));
    EXPECT_EQ(core::archive::read_entry(outside_ / name, "mods/a.jar", 100), "jar");
  }
  EXPECT_EQ(read(outside_ / "victim.txt"), "victim");
  // No x.zip and no missing/ folder: the failed exports left no trace. The link to the instance
  // folder is still there as well.
  EXPECT_EQ(tree(outside_.path()), (std::set<std::string>{"old.zip", "link.zip", "victim.txt", "shortcut@"}));
}

TEST_F(ArchiveCommands, HostileEntriesAreSkippedAndNothingLandsOutsideTheNewFolder) {
  // An absolute path into a folder that exists and can be written to, so an entry that was
  // followed would really land there and be found.
  const std::string abs = (outside_ / "abs-evil.txt").string();
  // After name and content, the entry's fields mark a folder, an encrypted entry and the target of
  // a symbolic link. Bad entries do not fail the import; they are left out and the others are
  // unpacked.
  const stdfs::path src = archive("hostile.zip", {
                                                     {"instance.toml", instance_file("Fremd")},
                                                     {"../evil.txt", "x"},
                                                     {"mods/../../../evil.txt", "x"},
                                                     {abs, "x"},
                                                     {"C:/evil.txt", "x"},
                                                     {"C:evil.txt", "x"},
                                                     {"..\\evil.txt", "x"},
                                                     {"mods\\..\\..\\evil.txt", "x"},
                                                     {"saves/../../evil/", "", true},
                                                     {"mods/escape", "", false, false, outside_.path().string()},
                                                     {"mods/escape/planted.txt", "inside"},
                                                     {"config/link.txt", "", false, false, "/etc/passwd"},
                                                     {"config\\from-windows.txt", "windows"},
                                                     {"mods/ok.jar", "ok"},
                                                     {"saves/New World/", "", true},
                                                 });
  auto reply = import_from(src);
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(json::parse(reply.body)["name"], "Fremd");

  const stdfs::path dir = instances() / "Fremd";
  // The link mods/escape is not created, so planted.txt gets a real folder of that name; with the
  // link in place it would have landed in `outside_`. A backslash counts as a separator, which
  // puts config\from-windows.txt into config/.
  EXPECT_EQ(tree(dir), (std::set<std::string>{"instance.toml", "mods/", "mods/ok.jar", "mods/escape/",
                                              "mods/escape/planted.txt", "config/", "config/from-windows.txt",
                                              "saves/", "saves/New World/", "screenshots/", "logs/", "natives/",
                                              "resourcepacks/"}));
  EXPECT_EQ(read(dir / "config/from-windows.txt"), "windows");
  EXPECT_EQ(tree(outside_.path()), std::set<std::string>{});
  EXPECT_EQ(instance_folders(), std::set<std::string>{"Fremd"});
  // Looks from above the data folder, since the paths climb to different heights: from
  // instances/Fremd, ../evil.txt would land in instances/, and mods/../../../evil.txt in the data
  // folder itself.
  for (const auto& found : tree(shell_.data_dir().parent_path()))
    EXPECT_THAT(found, ::testing::Not(HasSubstr("evil"))) << found;
}

TEST_F(ArchiveCommands, RefusedArchivesLeaveNoRowAndNoFolder) {
  // Stored without compression, so that the content stands in the archive as plain bytes and
  // find() can locate it.
  std::string damaged = test::make_zip({{"instance.toml", instance_file("Kaputt")}, {"mods/a.jar", "0123456789abcdef"}},
                                       test::ZipMethod::store);
  // Turns the '3' (0x33) into '2' (0x32). The length and the structure stay valid, so only the
  // checksum can reveal the change.
  damaged[damaged.find("0123456789abcdef") + 3] ^= 1;
  stdfs::create_directories(archives_ / "folder.zip");

  struct Case {
    stdfs::path src;
    std::string error;  // the whole text, or its start when it ends in "…"
  };
  // The cases follow the import's stages: opening the file, reading the zip, finding instance.toml
  // at the top level, parsing it, checking the name, unpacking. In the locked archive a readable
  // mods/a.jar comes before the encrypted entry, so there may already be something to clean up.
  const Case cases[] = {
      {archives_ / "missing.zip", "Archiv öffnen: No such file or directory (os error 2)"},
      {archives_ / "folder.zip", "Archiv öffnen: Is a directory (os error 21)"},
      {write_bytes("text.zip", "just text, no zip"), "ZIP lesen: invalid Zip archive: …"},
      {archive("none.zip", {{"mods/a.jar", "a"}, {"config/instance.toml", instance_file("Tief")}}),
       "Keine instance.toml gefunden. Handelt es sich um ein Orvikan-Archiv?"},
      {archive("empty.zip", {}), "Keine instance.toml gefunden. Handelt es sich um ein Orvikan-Archiv?"},
      {archive("bad.zip", {{"instance.toml", "name = [unclosed"}}), "instance.toml lesen: …"},
      {archive("noname.zip", {{"instance.toml", "loader = \"vanilla\"\n"}}), "instance.toml lesen: missing field `id`"},
      {archive("slip.zip", {{"instance.toml", instance_file("../x")}, {"mods/a.jar", "a"}}),
       "instance.toml lesen: " + core::instance::invalid_name_text("../x")},
      {archive("slash.zip", {{"instance.toml", instance_file("a\\b")}}),
       "instance.toml lesen: " + core::instance::invalid_name_text("a\\b")},
      {archive("locked.zip",
               {{"instance.toml", instance_file("Verschlossen")}, {"mods/a.jar", "a"}, {"mods/b.jar", "b", false, true}}),
       "Entpacken: unsupported Zip archive: Password required to decrypt file"},
      {write_bytes("damaged.zip", damaged), "Entpacken: Invalid checksum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src.filename().string());
    auto reply = import_from(c.src);
    EXPECT_FALSE(reply.ok) << reply.body;
    if (c.error.ends_with("…")) {
      // The mark takes several bytes in UTF-8, so its length is measured rather than taken as 1.
      EXPECT_THAT(reply.body, StartsWith(c.error.substr(0, c.error.size() - std::string("…").size())));
    } else {
      EXPECT_EQ(reply.body, c.error);
    }
    // Checked after each case, so the first failing trace names the archive that left something
    // behind.
    EXPECT_EQ(names(), std::vector<std::string>{});
    EXPECT_EQ(instance_folders(), std::set<std::string>{});
  }
}

// An archive that inflates far beyond its size, with and without stating so.
TEST_F(ArchiveCommands, UnpackedBytesAreBounded) {
  // 8 MiB of zeros against the limit of 1 MiB set below. The size check further down makes sure
  // the archive itself stays under 64 KiB.
  const std::string zeros(8 << 20, '\0');
  std::string lying = test::make_zip({{"instance.toml", instance_file("Bombe")}, {"saves/a.bin", zeros}});
  // States 100 bytes for an entry that inflates to 8 MiB. Adding up the stated sizes would let it
  // pass; only counting the bytes while unpacking stops it.
  test::set_zip_size(lying, "saves/a.bin", 100);
  const stdfs::path honest = archive("honest.zip", {{"instance.toml", instance_file("Bombe")}, {"saves/a.bin", zeros}});
  const stdfs::path liar = write_bytes("lying.zip", lying);
  ASSERT_LT(stdfs::file_size(honest), 64u << 10);

  auto state = shell_.state();
  // Calls the import below the command layer, because a small limit can be passed there; the
  // command's arguments here are just the path and the channel.
  core::instance::InstanceContext ctx{*state->db, state->data_dir, state->running};
  for (const auto& src : {honest, liar}) {
    SCOPED_TRACE(src.filename().string());
    // Declared before the import that reports into it by reference, so it outlives the task that
    // block_on() runs.
    std::vector<records::ArchiveProgress> progress;
    auto import = core::instance::import_instance(
        ctx, src.string(), [&](const records::ArchiveProgress& p) { progress.push_back(p); }, {.max_unpacked_bytes = 1 << 20});
    EXPECT_EQ(test::error_of([&] { shell_.runtime().block_on(std::move(import)); }),
              "Entpacken: Das Archiv ergibt entpackt mehr als 1048576 Bytes");
    EXPECT_EQ(names(), std::vector<std::string>{});
    EXPECT_EQ(instance_folders(), std::set<std::string>{});
    // The honest one is refused before anything is unpacked.
    if (src == honest) {
      EXPECT_TRUE(progress.empty());
    }
  }
  // An archive this small gets a default limit of 1 GiB, 1024 times the one used above.
  EXPECT_EQ(core::instance::default_unpack_limit(stdfs::file_size(honest)), 1u << 30);
}

TEST_F(ArchiveCommands, ImportsTakeTheFirstFreeNameEvenAtOnce) {
  const stdfs::path src = archive("a.zip", {{"instance.toml", instance_file("Fremd")}, {"mods/a.jar", "a"}});
  // A folder left behind without a row counts as taken and is left alone.
  write(instances() / "Fremd" / "mine.txt", "mine");
  // start() returns without waiting, so both imports are under way before the first wait(). They
  // want the same name from the same archive.
  auto first = shell_.start("import_instance", {{"srcPath", src.string()}, {"channel", shell_.open_channel()}});
  auto second = shell_.start("import_instance", {{"srcPath", src.string()}, {"channel", shell_.open_channel()}});
  for (const auto* pending : {&first, &second}) {
    auto reply = pending->wait();
    EXPECT_TRUE(reply.ok) << reply.body;
  }
  // Either import may get (2), so the sorted names are compared and not the single replies.
  // "Fremd" is missing here, as it has no row, but is among the folders below.
  EXPECT_EQ(names(), (std::vector<std::string>{"Fremd (2)", "Fremd (3)"}));
  EXPECT_EQ(instance_folders(), (std::set<std::string>{"Fremd", "Fremd (2)", "Fremd (3)"}));
  EXPECT_EQ(tree(instances() / "Fremd"), std::set<std::string>{"mine.txt"});
  // The higher number has its files as well, so both imports were unpacked in full and not merely
  // given a name.
  EXPECT_EQ(read(instances() / "Fremd (3)" / "mods/a.jar"), "a");
}

}  // namespace
}  // namespace orv::app
