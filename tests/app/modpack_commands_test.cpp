// The modpack commands through the command layer: packs, catalogue answers and pack files
// served by a loopback stand-in of Modrinth, CurseForge and their file hosts.
#include "app/test_shell.hpp"
#include "base/fs.hpp"
#include "db/queries/instance.hpp"
#include "db/queries/mods.hpp"
#include "support/game_mirror.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_http_server.hpp"
#include "support/zip_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <regex>
#include <set>

namespace orv::app {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;

// Takes each character as unsigned char because std::toupper is undefined for negative values,
// which a plain char can hold. The tests use it to hand out SHA-1 digests in capitals, so that a
// comparison which minds letter case would reject good files.
std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// A directory that does not exist gives the same empty list as an empty one, so callers can check
// "nothing left here" without knowing whether the folder was made. The sort is needed because
// directory_iterator promises no order. Folders are listed like files, and nothing below the first
// level is seen.
std::vector<std::string> names_in(const stdfs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  if (!stdfs::exists(dir, ec)) return out;
  for (const auto& e : stdfs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// One pack file: its index entry and the bytes its address serves.
struct PackFile {
  std::string path;
  std::string bytes;
  json env = nullptr;                  // null: no env
  // Three states matter: unset means the address add_files serves, an empty string means an entry
  // with an empty download list, and any other text is written into the index as it stands.
  std::optional<std::string> url = {};  // default: served by the test server
};

// Server, shell and database are built anew for each test, so request counts, rows and folders
// start from nothing. Helpers that build an index register its files on the server as they go;
// serve_pack must come after them, because it freezes the index text into the archive.
class ModpackCommands : public ::testing::Test {
 protected:
  // The shell needs the server's base address, so server_ has to be running by then. Members are
  // built in the order they are declared, not in the order of this list, which is why server_
  // stands above shell_ below.
  ModpackCommands() : shell_(test::TestShell::Options::services_at(server_.base_url())) {}

  const stdfs::path& data_dir() const { return shell_.data_dir(); }
  stdfs::path instance_dir(const std::string& name) const { return data_dir() / "instances" / name; }
  db::Pool& db() { return *shell_.state()->db; }

  // A pack shaped like the real NeoForge one: its dependencies and its first files, each
  // shrunk to a few bytes with its SHA-1 (the first in capitals), served at /cdn/.
  json real_shaped_index(std::size_t files) {
    json index = json::parse(test::test_data("modrinth/packs/create-19th_neoforge-1.21.1.modrinth.index.json"));
    // Cuts the list after its first entries; `files` must not be larger than the number of entries
    // in the sample, or the start of the erased range lies beyond the end.
    index["files"].erase(index["files"].begin() + static_cast<long>(files), index["files"].end());
    for (std::size_t i = 0; i < files; ++i) {
      json& f = index["files"][i];
      // The content is derived from the file's own path, so a test can work out what it should
      // find on disk, and two files swapped by mistake would show.
      const std::string bytes = "jar bytes of " + f["path"].get<std::string>();
      const std::string serve = "/cdn/" + std::to_string(i) + ".jar";
      server_.on(serve, test::Reply::bytes(bytes));
      f["downloads"] = json::array({server_.url(serve)});
      // Digest and size are replaced to agree with the short bytes, since the real values describe
      // the real jars. Other hashes in the entry stay as they were and no longer match, so a pack
      // built here installs only as long as SHA-1 decides.
      f["hashes"]["sha1"] = i == 0 ? upper(test::sha1_hex(bytes)) : test::sha1_hex(bytes);
      f["fileSize"] = bytes.size();
    }
    return index;
  }

  // Adds `files` to the index, serving each at /files/<n>.
  void add_files(json& index, const std::vector<PackFile>& files) {
    for (const auto& file : files) {
      // The counter belongs to the fixture and runs on over several calls, so a second index in
      // the same test gets fresh addresses. Tests rely on the numbering: the first file ever added
      // is /files/0, and its request count is checked by that path.
      const std::string serve = "/files/" + std::to_string(served_++);
      // The bytes are served even when the entry will name another address or none, so a request
      // count of zero means that nobody asked, not that nothing was there.
      server_.on(serve, test::Reply::bytes(file.bytes));
      // The sha512 text is no valid digest on purpose: the files are expected to install all the
      // same, which holds the installer to the SHA-1 value.
      json entry = {{"path", file.path},
                    {"hashes", {{"sha1", test::sha1_hex(file.bytes)}, {"sha512", "unused"}}},
                    {"downloads", json::array({file.url.value_or(server_.url(serve))})},
                    {"fileSize", file.bytes.size()}};
      // For an empty url the line above has put one empty string in the list; here the list itself
      // becomes empty, which is a different case for the installer.
      if (file.url && file.url->empty()) entry["downloads"] = json::array();
      if (!file.env.is_null()) entry["env"] = file.env;
      index["files"].push_back(entry);
    }
  }

  // Gives the smallest index with all its top-level fields. The dependencies decide game version
  // and loader: {"minecraft": "1.20.1"} alone names no loader, and leaving out "minecraft" makes a
  // pack that cannot be installed.
  static json plain_index(const std::string& version, json dependencies) {
    return {{"formatVersion", 1}, {"game", "minecraft"},  {"versionId", version},
            {"name", "Pack"},     {"files", json::array()}, {"dependencies", std::move(dependencies)}};
  }

  // Serves a pack archive made of the index and `entries` at `path`; answers its address.
  std::string serve_pack(const std::string& path, const json& index, std::vector<test::ZipEntry> entries = {}) {
    // The index goes in front of the other entries, so a reader that takes the archive from its
    // start meets it before any override.
    entries.insert(entries.begin(), test::ZipEntry{.name = "modrinth.index.json", .data = index.dump()});
    server_.on(path, test::Reply::bytes(test::make_zip(entries)));
    return server_.url(path);
  }

  // Sends the full set of arguments with fixed project, version and icon, which the tests then
  // look for in the answer. Without a channel a new one is opened per call; a test that wants to
  // read the progress records has to open the channel itself and pass it in.
  Reply install(const std::string& name, const std::string& url, std::optional<std::string> channel = {}) {
    return shell_.call("install_modpack", {{"name", name},
                                           {"downloadUrl", url},
                                           {"iconUrl", "https://cdn.modrinth.com/icon.png"},
                                           {"projectId", "pack1"},
                                           {"versionId", "v1"},
                                           {"channel", channel.value_or(shell_.open_channel())}});
  }

  std::vector<db::InstanceRow> rows() { return db::db_list_instances(db()); }

  // Nothing of a command stays in tmp.
  void expect_tmp_empty() { EXPECT_EQ(names_in(data_dir() / "tmp"), std::vector<std::string>{}); }

  // An instance made by hand, then given pack columns.
  std::string make_instance(const std::string& name, std::optional<std::string> source, std::optional<std::string> project,
                            std::optional<std::string> version, const std::string& loader = "fabric",
                            const std::string& game = "1.20.1") {
    const json req = {{"name", name},          {"minecraftVersion", game}, {"loader", loader},
                      {"loaderVersion", nullptr}, {"memoryMinMb", 512},     {"memoryMaxMb", 2048},
                      {"icon", nullptr}};
    const Reply created = shell_.call("create_instance", {{"req", req}});
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(created.ok) << created.body;
    const std::string id = json::parse(created.body)["id"];
    auto row = *db::db_get_instance(db(), id);
    row.modpack_source = std::move(source);
    row.modpack_project_id = std::move(project);
    row.modpack_version_id = std::move(version);
    db::db_update_instance(db(), row);
    return id;
  }

  Reply check(const std::string& id) { return shell_.call("check_modpack_update", {{"instanceId", id}}); }

  // Must stay above shell_: it is built first, so its address is known, and destroyed last, so the
  // shell does not outlive the server it talks to.
  test::TestHttpServer server_;
  test::TestShell shell_;
  int served_ = 0;
};

// One install carries every kind of entry at once: allowed files, files to be passed over, paths
// that try to leave the instance folder, and overrides. Passing over an entry must not fail the
// install, so the reply is expected to be ok and the effects are then checked on disk, in the log
// and in the database.
TEST_F(ModpackCommands, InstallsRealShapedPackWithItsFilesAndOverrides) {
  test::LogCapture logs;
  json index = real_shaped_index(4);
  // The added files get /files/0 to /files/7 in this order. Only the client side of env counts:
  // "unsupported" there drops the file, while "optional" keeps it even though the server side says
  // "unsupported". The last three paths leave the instance folder by a parent step, a root slash
  // and a drive letter.
  add_files(index, {
                       {.path = "mods/client-only.jar", .bytes = "no", .env = {{"client", "unsupported"}, {"server", "required"}}},
                       {.path = "mods/server-side.jar", .bytes = "yes", .env = {{"client", "optional"}, {"server", "unsupported"}}},
                       {.path = "mods/nowhere.jar", .bytes = "none", .url = ""},
                       {.path = "mods/elsewhere.jar", .bytes = "x", .url = "https://evil.example/elsewhere.jar"},
                       {.path = "config/shared.txt", .bytes = "from the pack"},
                       {.path = "../escape.jar", .bytes = "out"},
                       {.path = "/abs.jar", .bytes = "out"},
                       {.path = "C:\\drive.jar", .bytes = "out"},
                   });
  // config/shared.txt comes both as a pack file and as an override, so its final text shows which
  // one wins. An override's path is taken relative to the instance folder: "../../escape.txt"
  // would land in the data folder, two levels up. Entries outside overrides/ must not be unpacked.
  const std::string url = serve_pack("/packs/create.mrpack", index,
                                     {{.name = "overrides/config/shared.txt", .data = "from the override"},
                                      {.name = "overrides/options.txt", .data = "fov:90"},
                                      {.name = "overrides/../../escape.txt", .data = "out"},
                                      {.name = "overrides/", .directory = true},
                                      {.name = "other/ignored.txt", .data = "no"}});
  const std::string channel = shell_.open_channel();
  // The blanks and the tab around the name must be gone from both the stored name and the folder,
  // which the checks below look up as "Create 19th".
  const Reply reply = install("  Create 19th \t", url, channel);
  ASSERT_TRUE(reply.ok) << reply.body;

  const json instance = json::parse(reply.body);
  EXPECT_EQ(instance["name"], "Create 19th");
  EXPECT_EQ(instance["minecraftVersion"], "1.21.1");
  EXPECT_EQ(instance["loader"], "neoforge");
  EXPECT_EQ(instance["loaderVersion"], "21.1.216");
  // The pack gives no memory sizes; these two numbers are what the install command sets by itself.
  EXPECT_EQ(instance["memoryMinMb"], 1024);
  EXPECT_EQ(instance["memoryMaxMb"], 4096);
  EXPECT_EQ(instance["icon"], "https://cdn.modrinth.com/icon.png");
  EXPECT_EQ(instance["modpackSource"], "modrinth");
  EXPECT_EQ(instance["modpackProjectId"], "pack1");
  EXPECT_EQ(instance["modpackVersionId"], "v1");
  EXPECT_EQ(instance["extraJvmArgs"], json::array());
  // The fraction may be absent or have 3, 6 or 9 digits, and the offset must be written as +00:00,
  // not as Z. A fraction of, say, 4 digits fails the match.
  EXPECT_TRUE(std::regex_match(instance["createdAt"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")));

  const stdfs::path dir = instance_dir("Create 19th");
  for (int i = 0; i < 4; ++i) {
    const std::string path = index["files"][i]["path"];
    EXPECT_EQ(orv::fs::read_file(dir / path), "jar bytes of " + path) << path;
  }
  // Proves that an unsupported server side does not keep a file from the client.
  EXPECT_EQ(orv::fs::read_file(dir / "mods/server-side.jar"), "yes");
  // The override has replaced the downloaded text, so a change that unpacks overrides before the
  // pack files are in place would break this.
  EXPECT_EQ(orv::fs::read_file(dir / "config/shared.txt"), "from the override");
  EXPECT_EQ(orv::fs::read_file(dir / "options.txt"), "fov:90");
  for (const char* gone : {"mods/client-only.jar", "mods/nowhere.jar", "mods/elsewhere.jar", "ignored.txt", "other"})
    EXPECT_FALSE(stdfs::exists(dir / gone)) << gone;
  EXPECT_EQ(server_.count("/files/0"), 0u);  // the client-only file is never asked for
  // Looks one level up for "../escape.jar" and two levels up for the override with two parent
  // steps; each name is tried in both places.
  for (const char* outside : {"escape.jar", "escape.txt", "abs.jar"}) {
    EXPECT_FALSE(stdfs::exists(data_dir() / "instances" / outside)) << outside;
    EXPECT_FALSE(stdfs::exists(data_dir() / outside)) << outside;
  }
  // The exact list also catches a rejected path that was bent into the instance folder, such as
  // "/abs.jar" stored as "abs.jar" or the drive path under some other name. Folders the pack does
  // not mention, such as saves and screenshots, are expected as well.
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"config", "logs", "mods", "natives", "options.txt",
                                                     "resourcepacks", "saves", "screenshots"}));
  expect_tmp_empty();

  // Waiting first makes sure the records are there to be read; a snapshot taken straight after the
  // reply could still be short.
  ASSERT_TRUE(shell_.wait_for_records(channel, 10));
  const auto records = shell_.channel_records(channel);
  // The archive's own download must be reported on the same channel, with its scratch file as the
  // destination. The search accepts any position, as the order of the records is not part of the
  // check.
  EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const std::string& r) {
    const json j = json::parse(r);
    return j["dest"].get<std::string>().ends_with(".mrpack") && j["status"]["status"] == "complete";
  }));
  // Exactly one file counts as coming from a forbidden address: elsewhere.jar. The entry without
  // any address and the ones with bad paths are not in this number, and none of them may be
  // reported as a failed download.
  EXPECT_TRUE(logs.contains("install_modpack: 1 Dateien von nicht erlaubten Adressen übersprungen"));
  EXPECT_TRUE(logs.contains("install_modpack: 'Create 19th' installiert"));
  EXPECT_FALSE(logs.contains("konnten nicht heruntergeladen werden"));

  // The row is stored as answered, with the database's creation time.
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].id, instance["id"]);
  EXPECT_EQ(stored[0].modpack_version_id, "v1");

  // The same name again: the new instance gets a suffix.
  const Reply again = install("Create 19th", url);
  // The folder is already taken, so the second install gets a suffix of eight lower-case hex
  // digits in brackets. Its files must land under the suffixed name, not in the first instance's
  // folder.
  ASSERT_TRUE(again.ok) << again.body;
  const std::string second = json::parse(again.body)["name"];
  EXPECT_TRUE(std::regex_match(second, std::regex(R"(Create 19th \([0-9a-f]{8}\))"))) << second;
  EXPECT_TRUE(stdfs::is_regular_file(instance_dir(second) / "options.txt"));
}

// Two lenient cases together: the optional arguments are left out, and one file does not match its
// digest.
TEST_F(ModpackCommands, InstallWithoutProjectAndWithAFailingFile) {
  test::LogCapture logs;
  json index = plain_index("v9", {{"minecraft", "1.20.1"}, {"fabric-loader", "0.15.0"}});
  add_files(index, {{.path = "mods/ok.jar", .bytes = "ok"}, {.path = "mods/bad.jar", .bytes = "bad"}});
  // The server still sends "bad", but the index now carries the digest of another text, so the
  // download arrives whole and fails its check. The install goes on without that file and logs the
  // count.
  index["files"][1]["hashes"]["sha1"] = test::sha1_hex("something else");
  const std::string url = serve_pack("/p.mrpack", index);
  const Reply reply = shell_.call("install_modpack", {{"name", "Plain"}, {"downloadUrl", url},
                                                      {"versionId", "v9"}, {"channel", shell_.open_channel()}});
  ASSERT_TRUE(reply.ok) << reply.body;
  const json instance = json::parse(reply.body);
  // Without a project id there is no source either, yet the version id is kept. Such an instance
  // has nothing to ask a catalogue about.
  EXPECT_EQ(instance["modpackSource"], nullptr);
  EXPECT_EQ(instance["modpackVersionId"], "v9");
  EXPECT_EQ(instance["icon"], "default");
  EXPECT_EQ(instance["loader"], "fabric");
  EXPECT_TRUE(stdfs::exists(instance_dir("Plain") / "mods/ok.jar"));
  EXPECT_FALSE(stdfs::exists(instance_dir("Plain") / "mods/bad.jar"));
  EXPECT_TRUE(logs.contains("install_modpack: 1 Dateien konnten nicht heruntergeladen werden"));
  expect_tmp_empty();
}

// Each case ends in an error, and afterwards the rows, the instances folder and tmp must look
// untouched. The cases share one data folder, so whatever one of them leaves behind would also
// trip the next.
TEST_F(ModpackCommands, FailedInstallsLeaveNoRowFolderOrScratchFile) {
  const std::string no_game = serve_pack("/no-game.mrpack", plain_index("v1", {{"fabric-loader", "0.15.0"}}));
  const std::string good = serve_pack("/good.mrpack", plain_index("v1", {{"minecraft", "1.20.1"}}));
  server_.on("/not-a-zip.mrpack", test::Reply::bytes("this is no archive"));
  server_.on("/slow-fail.mrpack", test::Reply::status_only(500));
  // Archives found damaged only while their files download: the new instance goes again.
  json with_file = plain_index("v1", {{"minecraft", "1.20.1"}});
  // This is the first file added in the test, so it is /files/0, and both archives built from this
  // index ask for it. The count at the end depends on that.
  add_files(with_file, {{.path = "mods/a.jar", .bytes = "jar"}});
  std::string damaged = test::make_zip(
      {{"modrinth.index.json", with_file.dump()}, {"overrides/config/a.txt", std::string(256, 'a')}}, test::ZipMethod::store);
  // The entries are stored without compression, so the 256 letters stand in the archive as they
  // are and can be found. Changing one of them keeps all sizes and offsets right but breaks the
  // entry's CRC, which comes to light only when the entry is unpacked.
  damaged[damaged.find(std::string(256, 'a')) + 100] = 'b';
  server_.on("/damaged.mrpack", test::Reply::bytes(damaged));
  // The encrypted entry lies outside overrides/ and would not be unpacked anyway, but the archive
  // as a whole is expected to be refused.
  server_.on("/encrypted.mrpack", test::Reply::bytes(test::make_zip({{"modrinth.index.json", with_file.dump()},
                                                                     {"overrides/a.txt", "a"},
                                                                     {"notes/secret.txt", "s", false, true}})));
  // The index leading the archive is not the one its directory names: the directory's
  // first record points at the second entry.
  std::string other_index = test::make_zip({{"modrinth.index.json", plain_index("ahead", {{"minecraft", "1.20.1"}}).dump()},
                                            {"modrinth.index.json", plain_index("listed", {{"minecraft", "1.20.1"}}).dump()}},
                                           test::ZipMethod::store);
  // Each directory record starts with this signature and has 46 fixed bytes before its name, so
  // the second search starts behind the first record's fixed part. If no record were found at all,
  // the second search would fail too, and the one assertion below covers both.
  const std::size_t first_record = other_index.find("PK\x01\x02");
  const std::size_t second_record = other_index.find("PK\x01\x02", first_record + 46);
  ASSERT_NE(second_record, std::string::npos);
  // Offset 16 holds CRC, packed size and plain size, four bytes each. They have to move along with
  // the offset: "listed" is one character longer than "ahead", so with the old values the record
  // would be damaged, and the archive would fail for another reason than the one tested.
  other_index.replace(first_record + 16, 12, other_index.substr(second_record + 16, 12));  // CRC and sizes
  other_index.replace(first_record + 42, 4, other_index.substr(second_record + 42, 4));  // local header offset
  server_.on("/other-index.mrpack", test::Reply::bytes(other_index));
  struct Case {
    std::string name;
    std::string url;
    std::string error;  // the whole text, or its start when it ends in '*'
  };
  // A refused address, a 404, a 500 and a file: address all give the same message with the address
  // in it. The last four cases use a good pack, so only the instance name can be the reason; a
  // lone "*" accepts any error text there.
  const std::vector<Case> cases = {
      {"A", no_game, "mrpack enthält keine Minecraft-Version in den dependencies"},
      {"A", server_.url("/missing.mrpack"), "Modpack-Download fehlgeschlagen: " + server_.url("/missing.mrpack")},
      {"A", server_.url("/slow-fail.mrpack"), "Modpack-Download fehlgeschlagen: " + server_.url("/slow-fail.mrpack")},
      {"A", "https://evil.example/p.mrpack", "Modpack-Download fehlgeschlagen: https://evil.example/p.mrpack"},
      {"A", "file:///etc/passwd", "Modpack-Download fehlgeschlagen: file:///etc/passwd"},
      {"A", server_.url("/not-a-zip.mrpack"), "invalid Zip archive: *"},
      {"A", server_.url("/damaged.mrpack"), "Invalid checksum"},
      {"A", server_.url("/encrypted.mrpack"), "unsupported Zip archive: Password required to decrypt file"},
      {"A", server_.url("/other-index.mrpack"),
       "invalid Zip archive: the index read during the download is not the archive's index"},
      {"../evil", good, "*"},
      {"a/b", good, "*"},
      {"   ", good, "*"},
      {"..", good, "*"},
  };
  for (const auto& c : cases) {
    const Reply reply = install(c.name, c.url);
    ASSERT_FALSE(reply.ok) << c.name << " " << c.url;
    // For "*" the prefix is empty and each text starts with it, so only the failure itself is
    // checked.
    if (c.error.ends_with('*'))
      EXPECT_TRUE(reply.body.starts_with(c.error.substr(0, c.error.size() - 1))) << reply.body;
    else
      EXPECT_EQ(reply.body, c.error);
    EXPECT_TRUE(rows().empty()) << c.url;
    EXPECT_EQ(names_in(data_dir() / "instances"), std::vector<std::string>{}) << c.url;
    // Where the name "../evil" would have led from the instances folder.
    EXPECT_FALSE(stdfs::exists(data_dir() / "evil"));
    expect_tmp_empty();
  }
  // The damaged archives were found only after their instance had fetched its file.
  EXPECT_EQ(server_.count("/files/0"), 2u);
}

TEST_F(ModpackCommands, FolderFailureRemovesTheRowAgain) {
  // The pack is sound, so the failure can come only from the blocked folder.
  const std::string url = serve_pack("/good.mrpack", plain_index("v1", {{"minecraft", "1.20.1"}}));
  // A file where the instances folder belongs: the row goes in, the folder cannot.
  stdfs::remove_all(data_dir() / "instances");
  orv::fs::write_atomic(data_dir() / "instances", "in the way");
  const Reply reply = install("Blocked", url);
  EXPECT_FALSE(reply.ok);
  // The row is written before the folder is made, so the command has to take it out again itself
  // when the folder fails.
  EXPECT_TRUE(rows().empty());
  expect_tmp_empty();
}

// Each catalogue project stands for one shape of answer, and each case makes an instance tracking
// one of them. The answer is either null, a full update description or an error.
TEST_F(ModpackCommands, ModrinthUpdateCheck) {
  const json sample = json::parse(test::test_data("modrinth/api/project_versions_fabric-api.json"))[0];
  // Starts from a real catalogue entry, so fields the test does not care about are present and
  // well formed. Each text field gets its own wording, which shows if the command mixes up name,
  // number and changelog.
  auto version = [&](const std::string& id, json files) {
    json v = sample;
    v["id"] = id;
    v["name"] = "Name " + id;
    v["version_number"] = "number " + id;
    v["changelog"] = "changes of " + id;
    v["files"] = std::move(files);
    return v;
  };
  json file = sample["files"][0];
  json secondary = file;
  secondary["primary"] = false;
  secondary["url"] = "https://cdn.modrinth.com/second.mrpack";
  json primary = file;
  primary["url"] = "https://cdn.modrinth.com/primary.mrpack";

  // "same" lists the installed v1 first and v2 behind it, and no update is expected: the first
  // entry counts as the latest. "newer" puts the secondary file in front of the primary one, so
  // taking simply the first file would give the wrong address.
  server_.on("/v2/project/same/version", test::Reply::json(json::array({version("v1", {file}), version("v2", {file})}).dump()));
  server_.on("/v2/project/newer/version", test::Reply::json(json::array({version("v2", {secondary, primary})}).dump()));
  server_.on("/v2/project/nonprimary/version", test::Reply::json(json::array({version("v2", {secondary})}).dump()));
  server_.on("/v2/project/nofiles/version", test::Reply::json(json::array({version("v2", json::array())}).dump()));
  server_.on("/v2/project/empty/version", test::Reply::json("[]"));
  server_.on("/v2/project/broken/version", test::Reply::status_only(500));

  const json newer = {{"source", "modrinth"},         {"projectId", "newer"},
                      {"currentVersionId", "v1"},     {"newVersionId", "v2"},
                      {"newVersionName", "Name v2"}, {"downloadUrl", "https://cdn.modrinth.com/primary.mrpack"},
                      {"changelog", "changes of v2"}};
  // With no primary file in the list, the first file is used; everything else in the answer stays
  // the same.
  json nonprimary = newer;
  nonprimary["projectId"] = "nonprimary";
  nonprimary["downloadUrl"] = "https://cdn.modrinth.com/second.mrpack";
  struct Case {
    std::optional<std::string> source, project, version;
    std::string loader;
    json answer;                // null: no update
    std::string error = {};
  };
  // Four cases name the project "newer" but lack a usable source or version, or spell the source
  // "Modrinth". They must answer null without a request, which the count after the loop confirms.
  const std::vector<Case> cases = {
      {"modrinth", "same", "v1", "fabric", nullptr},
      {"modrinth", "newer", "v1", "quilt", newer},
      {"modrinth", "nonprimary", "v1", "vanilla", nonprimary},
      {"modrinth", "nofiles", "v1", "neoforge", nullptr, "Latest version has no files"},
      {"modrinth", "empty", "v1", "fabric", nullptr},
      {"modrinth", "broken", "v1", "fabric", nullptr, "*"},
      {"Modrinth", "newer", "v1", "fabric", nullptr},
      {"other", "newer", "v1", "fabric", nullptr},
      {std::nullopt, "newer", "v1", "fabric", nullptr},
      {"modrinth", std::nullopt, "v1", "fabric", nullptr},
      {"modrinth", "newer", std::nullopt, "fabric", nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = make_instance("M" + std::to_string(n++), c.source, c.project, c.version, c.loader);
    const Reply reply = check(id);
    if (!c.error.empty()) {
      ASSERT_FALSE(reply.ok) << reply.body;
      if (c.error != "*") EXPECT_EQ(reply.body, c.error);
      continue;
    }
    ASSERT_TRUE(reply.ok) << reply.body;
    // n has already moved on when it is printed, so a failure shown with 2 belongs to instance M1.
    EXPECT_EQ(json::parse(reply.body), c.answer) << n;
  }
  // Only the tracked lower-case source asked, once per project; the loader lists as sent.
  EXPECT_EQ(server_.count("/v2/project/newer/version"), 1u);
  for (const auto& r : server_.requests()) {
    // Decoded, the filter reads ["quilt","fabric"]: a quilt instance accepts fabric versions too,
    // and quilt is named first. The vanilla instance behind "nonprimary" must send no loader
    // filter at all.
    if (r.path == "/v2/project/newer/version") EXPECT_NE(r.query.find("loaders=%5B%22quilt%22%2C%22fabric%22%5D"), std::string::npos) << r.query;
    if (r.path == "/v2/project/nonprimary/version") EXPECT_EQ(r.query.find("loaders"), std::string::npos) << r.query;
  }
  EXPECT_EQ(check("nobody"), Reply::error("Instance nobody not found"));
}

// The ids are stored as text but compared as numbers, so the cases cover odd spellings of valid
// numbers as well as texts that are not accepted.
TEST_F(ModpackCommands, CurseForgeUpdateCheck) {
  const json sample = json::parse(test::test_data("curseforge/api/mod_files_420561.json"))["data"][0];
  auto file = [&](std::uint64_t id, std::optional<std::string> url) {
    json f = sample;
    f["id"] = id;
    f["displayName"] = "Pack " + std::to_string(id);
    // An unset url becomes an explicit JSON null, not a field left out.
    f["downloadUrl"] = url ? json(*url) : json(nullptr);
    return f;
  };
  // The pagination numbers are the same for each list, even for one with two entries or none; the
  // expected answers follow from the data array.
  auto files = [](json list) { return test::Reply::json(json{{"data", std::move(list)}, {"pagination", {{"index", 0}, {"pageSize", 50}, {"resultCount", 1}, {"totalCount", 1}}}}.dump()); };
  server_.on("/v1/cf/mods/1/files", files(json::array({file(123, "https://edge.forgecdn.net/p.zip")})));
  server_.on("/v1/cf/mods/2/files", files(json::array({file(456, "https://edge.forgecdn.net/p456.zip"), file(123, "x")})));
  server_.on("/v1/cf/mods/3/files", files(json::array({file(456, std::nullopt), file(789, "https://edge.forgecdn.net/p789.zip")})));
  server_.on("/v1/cf/mods/4/files", test::Reply::status_only(500));
  server_.on("/v1/cf/mods/5/files", files(json::array()));

  struct Case {
    std::string project, version, loader;
    json answer;
    std::string error = {};
  };
  // The project "+2" is asked for as /mods/2, but the answer repeats both ids as they are stored,
  // "+2" and "0123", not in their parsed form.
  const json update = {{"source", "curseforge"},      {"projectId", "+2"},
                       {"currentVersionId", "0123"}, {"newVersionId", "456"},
                       {"newVersionName", "Pack 456"}, {"downloadUrl", "https://edge.forgecdn.net/p456.zip"},
                       {"changelog", nullptr}};
  // "+123" equals file 123, so there is no update. 18446744073709551616 is 2^64, one more than 64
  // bits can hold, and is refused instead of wrapping to 0. A minus sign, a leading blank and a
  // plus without digits are refused as well. A bad id is an error, while a failed query is quietly
  // null.
  const std::vector<Case> cases = {
      {"1", "+123", "forge", nullptr},
      {"1", "123", "vanilla", nullptr},
      {"+2", "0123", "neoforge", update},
      {"3", "1", "fabric", nullptr},  // the first file has no address: later ones do not count
      {"4", "1", "fabric", nullptr},  // a failed query is no update
      {"5", "1", "fabric", nullptr},
      {"abc", "1", "fabric", nullptr, "Invalid CF project_id: abc"},
      {"6", "-5", "fabric", nullptr, "Invalid CF version_id: -5"},
      {"18446744073709551616", "1", "fabric", nullptr, "Invalid CF project_id: 18446744073709551616"},
      {"7", " 1", "fabric", nullptr, "Invalid CF version_id:  1"},
      {"+", "1", "fabric", nullptr, "Invalid CF project_id: +"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = make_instance("C" + std::to_string(n++), "curseforge", c.project, c.version, c.loader);
    const Reply reply = check(id);
    if (!c.error.empty()) {
      EXPECT_EQ(reply, Reply::error(c.error));
      continue;
    }
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(json::parse(reply.body), c.answer) << c.project;
  }
  // Loaders map to the catalogue's numbers; "vanilla" sends no loader filter.
  std::multiset<std::string> queries;
  for (const auto& r : server_.requests())
    if (r.path == "/v1/cf/mods/1/files" || r.path == "/v1/cf/mods/2/files") queries.insert(r.path + "?" + r.query);
  // A multiset keeps duplicates, so an accidental second query for the same case would show up
  // here, while the order of the requests does not matter.
  EXPECT_EQ(queries, (std::multiset<std::string>{"/v1/cf/mods/1/files?pageSize=50&gameVersion=1.20.1",
                                                 "/v1/cf/mods/1/files?pageSize=50&gameVersion=1.20.1&modLoaderType=1",
                                                 "/v1/cf/mods/2/files?pageSize=50&gameVersion=1.20.1&modLoaderType=6"}));
}

// The mods folder is filled with one entry for each rule of the clean-up: jars in either letter
// case, a disabled jar, another file type, a subfolder with a jar inside and a folder whose own
// name ends in .jar.
class ModpackUpdates : public ModpackCommands {
 protected:
  // A Modrinth pack instance "Pack" with player files around its mods, and a row of a
  // mod installed by hand.
  void SetUp() override {
    json index = plain_index("v1", {{"minecraft", "1.20.1"}, {"fabric-loader", "0.15.0"}});
    add_files(index, {{.path = "mods/old.jar", .bytes = "old"}});
    const Reply made = install("Pack", serve_pack("/v1.mrpack", index));
    // A fatal failure here keeps the test body from running with an empty id_ and dir_.
    ASSERT_TRUE(made.ok) << made.body;
    id_ = json::parse(made.body)["id"];
    dir_ = instance_dir("Pack");
    // Each file contains its own name, so a later read shows whether it is still the player's
    // copy. After this loop and the folder below, mods holds a.jar, B.JAR, c.jar.disabled, extra,
    // folder.jar, old.jar and readme.txt.
    for (const char* f : {"a.jar", "B.JAR", "c.jar.disabled", "readme.txt", "extra/inner.jar"})
      orv::fs::write_atomic(dir_ / "mods" / f, f);
    stdfs::create_directories(dir_ / "mods/folder.jar");
    // Refers to a.jar, so there is exactly one mod row before an update; it must go on success and
    // stay on failure.
    db::db_insert_installed_mod(db(), {"m1", id_, "p", "v", "a.jar", std::nullopt, "modrinth", "2025-01-01T00:00:00+00:00"});
  }

  // The project id differs on purpose from the installed "pack1", so a test can tell whether the
  // update overwrites it.
  json update_for(const std::string& source, const std::string& url) {
    return {{"source", source},      {"projectId", "other-project"}, {"currentVersionId", "v1"},
            {"newVersionId", "v2"},  {"newVersionName", "Two"},      {"downloadUrl", url},
            {"changelog", nullptr}};
  }
  Reply apply(const json& update, std::optional<std::string> channel = {}) {
    return shell_.call("apply_modpack_update", {{"instanceId", id_}, {"update", update},
                                                {"channel", channel.value_or(shell_.open_channel())}});
  }

  std::vector<std::string> mods() { return names_in(dir_ / "mods"); }
  std::size_t mod_rows() { return db::db_list_installed_mods(db(), id_).size(); }

  std::string id_;
  stdfs::path dir_;
};

TEST_F(ModpackUpdates, ModrinthUpdateReplacesJarsAndRowsKeepsTheRest) {
  json index = plain_index("v2", {{"minecraft", "1.21.1"}, {"neoforge", "21.1.216"}});
  add_files(index, {{.path = "mods/new.jar", .bytes = "new"},
                    {.path = "mods/a.jar", .bytes = "a again"},
                    {.path = "config/c.txt", .bytes = "pack"}});
  const std::string url = serve_pack("/v2.mrpack", index,
                                     {{.name = "overrides/config/c.txt", .data = "override"},
                                      {.name = "overrides/options.txt", .data = "fov:70"}});
  const std::string channel = shell_.open_channel();
  const Reply reply = apply(update_for("modrinth", url), channel);
  ASSERT_TRUE(reply.ok) << reply.body;

  // old.jar and B.JAR are gone, so the ending is matched without regard to case. The disabled jar,
  // the text file and both folders stay: the clean-up takes regular files directly in mods and
  // does not go deeper.
  EXPECT_EQ(mods(), (std::vector<std::string>{"a.jar", "c.jar.disabled", "extra", "folder.jar", "new.jar", "readme.txt"}));
  // The player's a.jar had the text "a.jar"; the new text proves it was replaced by the pack's
  // file of the same name, not merely left in place.
  EXPECT_EQ(orv::fs::read_file(dir_ / "mods/a.jar"), "a again");
  EXPECT_EQ(orv::fs::read_file(dir_ / "mods/extra/inner.jar"), "extra/inner.jar");
  EXPECT_EQ(orv::fs::read_file(dir_ / "config/c.txt"), "override");
  EXPECT_EQ(orv::fs::read_file(dir_ / "options.txt"), "fov:70");
  // The row goes although a file called a.jar exists again, because that file now belongs to the
  // pack.
  EXPECT_EQ(mod_rows(), 0u);

  const json instance = json::parse(reply.body);
  EXPECT_EQ(instance["id"], id_);
  EXPECT_EQ(instance["name"], "Pack");
  EXPECT_EQ(instance["minecraftVersion"], "1.21.1");
  EXPECT_EQ(instance["loader"], "neoforge");
  EXPECT_EQ(instance["loaderVersion"], "21.1.216");
  EXPECT_EQ(instance["modpackVersionId"], "v2");
  EXPECT_EQ(instance["modpackProjectId"], "pack1");  // the update's project id is not taken
  EXPECT_EQ(instance["modpackSource"], "modrinth");
  // Still the value set at install: an update changes game, loader and version, not the memory
  // settings.
  EXPECT_EQ(instance["memoryMaxMb"], 4096);
  EXPECT_EQ(instance["createdAt"], db::db_get_instance(db(), id_)->created_at);
  EXPECT_EQ(db::db_get_instance(db(), id_)->modpack_version_id, "v2");
  ASSERT_TRUE(shell_.wait_for_records(channel, 4));
  expect_tmp_empty();
}

// The update has to get past every check before it touches the mods folder or the database. Each
// case is compared with a snapshot taken before the first one, so damage from an earlier case
// cannot hide in a later one.
TEST_F(ModpackUpdates, FailuresLeaveModsAndRowsAsTheyWere) {
  server_.on("/not-a-pack.mrpack", test::Reply::bytes(test::make_zip({{.name = "readme.txt", .data = "hi"}})));
  const std::string good = serve_pack("/good.mrpack", plain_index("v2", {{"minecraft", "1.21.1"}}));
  const auto mods_before = mods();
  const auto row_before = *db::db_get_instance(db(), id_);
  struct Case {
    json update;
    bool running;
    std::string error;  // the whole text, or its start when it ends in '*'
  };
  // The curseforge case reads a valid Modrinth pack, which has no manifest.json, and so fails on
  // the archive's content and not on the source. The running case has to come last, because the
  // entry it adds to the table is not taken out again.
  const std::vector<Case> cases = {
      {update_for("modrinth", server_.url("/not-a-pack.mrpack")), false, "specified file not found in archive"},
      {update_for("modrinth", server_.url("/gone.mrpack")), false, "Modpack-Download fehlgeschlagen: " + server_.url("/gone.mrpack")},
      {update_for("modrinth", "https://evil.example/p.mrpack"), false, "Modpack-Download fehlgeschlagen: https://evil.example/p.mrpack"},
      {update_for("Modrinth", good), false, "Unknown modpack source: Modrinth"},
      {update_for("ftb", good), false, "Unknown modpack source: ftb"},
      {update_for("curseforge", server_.url("/good.mrpack")), false, "specified file not found in archive"},
      {update_for("modrinth", good), true, "Die Instance \"Pack\" läuft gerade. Bitte beende das Spiel, bevor du sie aktualisierst."},
  };
  for (const auto& c : cases) {
    // The handle and the key are parameters, not captures, so they are held in the coroutine's own
    // frame. The null value is enough, since the key alone marks the instance as running. block_on
    // returns after the coroutine has ended and let go of its write access, so the command can
    // read the table.
    if (c.running) shell_.runtime().block_on([](core::launch::RunningInstances running, std::string key) -> core::runtime::Task<void> {
      auto table = co_await running->write();
      table->emplace(key, nullptr);
    }(shell_.state()->running, id_));
    const Reply reply = apply(c.update);
    ASSERT_FALSE(reply.ok) << c.update.dump();
    if (c.error.ends_with('*'))
      EXPECT_TRUE(reply.body.starts_with(c.error.substr(0, c.error.size() - 1))) << reply.body;
    else
      EXPECT_EQ(reply.body, c.error);
    EXPECT_EQ(mods(), mods_before) << c.error;
    EXPECT_EQ(mod_rows(), 1u) << c.error;
    EXPECT_EQ(*db::db_get_instance(db(), id_), row_before) << c.error;
    expect_tmp_empty();
  }
  EXPECT_EQ(apply(update_for("modrinth", good), std::nullopt).ok, false);  // still running
  EXPECT_EQ(shell_.call("apply_modpack_update", {{"instanceId", "nobody"}, {"update", update_for("modrinth", good)},
                                                 {"channel", shell_.open_channel()}}),
            Reply::error("Instance nobody not found"));
}

// The manifest names files by number only, so the update must ask the catalogue for each one
// before it can download. 25 files give groups of 10, 10 and 5, and three of the files are
// unusable in different ways.
TEST_F(ModpackUpdates, CurseForgeUpdateAsksForFileMetadataInGroupsOfTen) {
  const json sample = json::parse(test::test_data("curseforge/api/mod_files_420561.json"))["data"][0];
  json files = json::array();
  // Up to ten metadata requests can be open at once, so the handlers that note their number in
  // `order` need a lock.
  std::mutex mu;
  std::vector<int> order;
  for (int i = 1; i <= 25; ++i) {
    files.push_back({{"projectID", 1000 + i}, {"fileID", i}, {"required", true}});
    json f = sample;
    f["id"] = i;
    f["modId"] = 1000 + i;
    f["fileName"] = "mod" + std::to_string(i) + ".jar";
    const std::string bytes = "cf mod " + std::to_string(i);
    // The digest is in capitals here too, and the files must still pass.
    f["hashes"] = json::array({{{"value", upper(test::sha1_hex(bytes))}, {"algo", 1}}});
    if (i == 7)
      f["downloadUrl"] = nullptr;
    else if (i == 8)
      f["downloadUrl"] = "http://127.0.0.2:1/plain-http.jar";  // not https: skipped
    else
      f["downloadUrl"] = server_.url("/cf-files/" + std::to_string(i));
    // Joined to the mods folder, this name would lead to escape.jar in the instance folder; the
    // file has to be left out.
    if (i == 9) f["fileName"] = "../escape.jar";
    server_.on("/cf-files/" + std::to_string(i), test::Reply::bytes(bytes));
    // `i` and `f` are copied because they end with each turn of the loop, while the handler is
    // called later. `mu` and `order` are shared by all handlers and therefore taken by reference.
    server_.on("/v1/cf/mods/" + std::to_string(1000 + i) + "/files/" + std::to_string(i),
               [&mu, &order, i, f](const test::RecordedRequest&) {
                 {
                   std::lock_guard lock(mu);
                   order.push_back(i);
                 }
                 test::Reply r = test::Reply::json(json{{"data", f}}.dump());
                 // Number 3 answers much later than its group, so the requests of one group do not
                 // all finish together.
                 r.delay = std::chrono::milliseconds(i == 3 ? 300 : 50);
                 return r;
               });
  }
  // No metadata route exists for this project, and the count below makes sure it is not even asked
  // for.
  files.push_back({{"projectID", 5000}, {"fileID", 1}, {"required", false}});
  const json manifest = {{"minecraft", {{"version", "1.19.2"}, {"modLoaders", json::array({{{"id", "forge-43.2.0"}, {"primary", true}}})}}},
                         {"manifestType", "minecraftModpack"}, {"name", "CF"}, {"version", "2"},
                         {"files", files}, {"overrides", "overrides"}};
  server_.on("/cf.zip", test::Reply::bytes(test::make_zip({{.name = "manifest.json", .data = manifest.dump()},
                                                           {.name = "overrides/config/cf.txt", .data = "cf"}})));
  auto update = update_for("curseforge", server_.url("/cf.zip"));
  // The manifest has its own version "2"; the stored version id must come from the update instead.
  update["newVersionId"] = "4242";
  const Reply reply = apply(update);
  ASSERT_TRUE(reply.ok) << reply.body;

  // Has to be fatal: the ranges below step 20 places into `order` and would run past the end of a
  // shorter list.
  ASSERT_EQ(order.size(), 25u);
  const std::set<int> first(order.begin(), order.begin() + 10), second(order.begin() + 10, order.begin() + 20),
      third(order.begin() + 20, order.end());
  // Sets are compared because requests within a group may arrive in any order; just the membership
  // of each group is fixed.
  EXPECT_EQ(first, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(second, (std::set<int>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
  EXPECT_EQ(third, (std::set<int>{21, 22, 23, 24, 25}));
  EXPECT_LE(server_.peak_in_flight(), 10u);
  EXPECT_EQ(server_.count("/v1/cf/mods/5000/files/1"), 0u);  // not required

  auto jars = mods();
  // 25 required files less numbers 7, 8 and 9 leave 22. The other four were there before; a.jar,
  // B.JAR and old.jar have been removed.
  EXPECT_EQ(jars.size(), 22u + 4u) << ::testing::PrintToString(jars);  // 22 mods, c.jar.disabled, readme.txt, extra, folder.jar
  for (int skipped : {7, 8, 9}) EXPECT_FALSE(stdfs::exists(dir_ / "mods" / ("mod" + std::to_string(skipped) + ".jar")));
  EXPECT_EQ(orv::fs::read_file(dir_ / "mods/mod25.jar"), "cf mod 25");
  EXPECT_FALSE(stdfs::exists(dir_ / "mods/old.jar"));
  EXPECT_FALSE(stdfs::exists(dir_ / "escape.jar"));
  EXPECT_EQ(orv::fs::read_file(dir_ / "config/cf.txt"), "cf");
  const json instance = json::parse(reply.body);
  EXPECT_EQ(instance["minecraftVersion"], "1.19.2");
  EXPECT_EQ(instance["loader"], "forge");
  // The manifest says "forge-43.2.0"; the part before the dash is the loader, and the stored
  // version puts the game version in front of the rest: 1.19.2-43.2.0.
  EXPECT_EQ(instance["loaderVersion"], "1.19.2-43.2.0");
  EXPECT_EQ(instance["modpackVersionId"], "4242");
  EXPECT_EQ(mod_rows(), 0u);
  expect_tmp_empty();
}

}  // namespace
}  // namespace orv::app
