// The CurseForge modpack install through the command layer, against a loopback stand-in
// of the catalogue, its file host and the Forge list.
#include "app/test_shell.hpp"
#include "base/fs.hpp"
#include "db/queries/instance.hpp"
#include "support/game_mirror.hpp"
#include "support/log_capture.hpp"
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

// Sorted because directory_iterator gives no fixed order, so callers can compare against a sorted
// list. A folder that does not exist yields an empty list, the same result as an empty folder.
std::vector<std::string> names_in(const stdfs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  if (!stdfs::exists(dir, ec)) return out;
  for (const auto& e : stdfs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Counts lines, not occurrences: a line holding the needle twice still adds one.
std::size_t count_of(const std::vector<std::string>& lines, const std::string& needle) {
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(needle) != std::string::npos; }));
}

// Gives each test its own loopback server and a shell whose services all point at it. Tests
// register packs and files on the server, run the real command through install(), then look at the
// reply, the database, the folders under data_dir() and the log. Handlers may run while an install
// is in progress, so whatever they record needs mu_.
class CurseForgeModpack : public ::testing::Test {
 protected:
  // Reads server_ while building shell_, which works because server_ is declared first and members
  // are initialised in declaration order.
  CurseForgeModpack() : shell_(test::TestShell::Options::services_at(server_.base_url())) {
    // The middle entry alone carries a suffix. A pack asking for forge-47.2.0 on 1.20.1 must
    // therefore end up with "1.20.1-47.2.0-universal", which shows that the version came from this
    // list and was not just put together from the manifest.
    server_.on("/net/minecraftforge/forge/maven-metadata.xml",
               test::Reply::text("<metadata><versions><version>1.20.1-47.3.0</version>"
                                 "<version>1.20.1-47.2.0-universal</version><version>1.20.1-47.1.0</version>"
                                 "</versions></metadata>"));
  }

  const stdfs::path& data_dir() const { return shell_.data_dir(); }

  // File `id` of project 1000 + id at the catalogue; its bytes at /cf-files/<id> unless
  // `download_url` says otherwise (null: no public address).
  void serve_mod(int id, json download_url = "", std::string file_name = "") {
    const std::string bytes = "cf mod " + std::to_string(id);
    // A null json value does not equal "", so passing nullptr survives this line and reaches the
    // catalogue answer as a null downloadUrl.
    if (download_url == "") download_url = server_.url("/cf-files/" + std::to_string(id));
    if (file_name.empty()) file_name = "mod" + std::to_string(id) + ".jar";
    std::string sha1 = test::sha1_hex(bytes);
    // The digest is published in upper case, so an install that compares it with one of its own
    // must not depend on letter case. The unsigned char parameter keeps toupper defined for every
    // byte value.
    std::transform(sha1.begin(), sha1.end(), sha1.begin(), [](unsigned char c) { return std::toupper(c); });
    const json file = {{"id", id},          {"modId", 1000 + id},          {"displayName", file_name},
                       {"fileName", file_name}, {"fileDate", "2024-01-01T00:00:00Z"}, {"downloadCount", 1},
                       {"downloadUrl", download_url}, {"releaseType", 1},    {"isAvailable", true},
                       {"hashes", json::array({{{"value", sha1}, {"algo", 1}}})}};
    // Registered even when download_url points elsewhere or is null, so such a mod is missing from
    // an install because of its address and not because its bytes are absent.
    server_.on("/cf-files/" + std::to_string(id), test::Reply::bytes(bytes));
    // The handler runs after serve_mod has returned, so id and file are captured by value. The id
    // is noted before the delayed reply is sent, which makes order_ the order of arrival and not
    // of completion.
    server_.on("/v1/cf/mods/" + std::to_string(1000 + id) + "/files/" + std::to_string(id),
               [this, id, file](const test::RecordedRequest&) {
                 {
                   std::lock_guard lock(mu_);
                   order_.push_back(id);
                 }
                 test::Reply r = test::Reply::json(json{{"data", file}}.dump());
                 // File 3 answers ten times slower than the others. If an install started its
                 // second group before the first had finished, ids from 11 up would arrive during
                 // that wait and show up too early in order_.
                 r.delay = std::chrono::milliseconds(id == 3 ? 200 : 20);
                 return r;
               });
  }

  // A pack archive at `path` with the required files `ids` (project 1000 + id) and `entries`.
  std::string serve_pack(const std::string& path, const std::vector<int>& ids, std::vector<test::ZipEntry> entries = {},
                         const std::string& loader = "forge-47.2.0", const std::string& game = "1.20.1") {
    json files = json::array();
    for (int id : ids) files.push_back({{"projectID", 1000 + id}, {"fileID", id}, {"required", true}});
    // Every pack also lists one optional file that has no handler. It must be left out, and it
    // keeps the files array non-empty even for a pack built with no ids.
    files.push_back({{"projectID", 5000}, {"fileID", 1}, {"required", false}});
    json loaders = json::array();
    // An empty loader leaves modLoaders as an empty array, which is how a pack without a mod
    // loader is made.
    if (!loader.empty()) loaders.push_back({{"id", loader}, {"primary", true}});
    const json manifest = {{"minecraft", {{"version", game}, {"modLoaders", loaders}}},
                           {"manifestType", "minecraftModpack"}, {"name", "CF"}, {"version", "1"},
                           {"files", files}, {"overrides", "overrides"}};
    // entries is a by-value copy, so adding the manifest does not touch the caller's list.
    entries.insert(entries.begin(), test::ZipEntry{.name = "manifest.json", .data = manifest.dump()});
    server_.on(path, test::Reply::bytes(test::make_zip(entries)));
    return server_.url(path);
  }

  // project, file and icon are json so that a test can send a number, a string or null as the
  // front-end would. Each call opens a fresh channel, so progress from one install does not mix
  // with another's.
  Reply install(const std::string& name, const std::string& url, json project = 77, json file = 88,
                json icon = nullptr) {
    return shell_.call("install_curseforge_modpack", {{"name", name},
                                                      {"downloadUrl", url},
                                                      {"iconUrl", icon},
                                                      {"projectId", project},
                                                      {"fileId", file},
                                                      {"channel", shell_.open_channel()}});
  }

  // Reads the database directly instead of through a command, so a row left behind by a failed
  // install shows up here.
  std::vector<db::InstanceRow> rows() { return db::db_list_instances(*shell_.state()->db); }
  void expect_tmp_empty() { EXPECT_EQ(names_in(data_dir() / "tmp"), std::vector<std::string>{}); }

  // Declared before shell_ for two reasons: the constructor needs its address, and reverse
  // destruction keeps the server up until the shell is gone.
  test::TestHttpServer server_;
  test::TestShell shell_;
  std::mutex mu_;
  // Ids whose metadata request reached the serve_mod handler, in order of arrival. A request
  // answered by another handler, such as a plain 500, leaves no entry.
  std::vector<int> order_;
};

// Installs 23 required files, which split into groups of 10, 10 and 3, with four of them spoiled
// in different ways: 5 has failing metadata, 7 has no public address, 8 points at a missing file
// and 9 has a name that climbs out of the folder. The install must still succeed with the other
// nineteen.
TEST_F(CurseForgeModpack, InstallsTheRequiredFilesInGroupsOfTen) {
  std::vector<int> ids;
  for (int i = 1; i <= 23; ++i) {
    ids.push_back(i);
    if (i == 5) continue;  // its metadata request fails
    if (i == 7)
      serve_mod(i, nullptr);
    else if (i == 8)
      serve_mod(i, server_.url("/cf-files/gone"));
    else if (i == 9)
      serve_mod(i, "", "../escape.jar");
    else
      serve_mod(i);
  }
  server_.on("/v1/cf/mods/1005/files/5", test::Reply::status_only(500));
  // One ordinary nested file, one entry whose path climbs out of overrides, and one jar that has
  // to land beside the downloaded mods.
  const std::string url = serve_pack("/cf.zip", ids,
                                     {{.name = "overrides/config/deep/a.txt", .data = "deep"},
                                      {.name = "overrides/../outside.txt", .data = "no"},
                                      {.name = "overrides/mods/extra.jar", .data = "extra"}});
  // Created before the install so that its log lines are captured.
  test::LogCapture log;
  const Reply reply = install("Big Pack", url);
  ASSERT_TRUE(reply.ok) << reply.body;

  ASSERT_EQ(order_.size(), 22u);  // and the failing one
  // Compared as sets because the requests of one group run together and may arrive in any order.
  // Id 5 is not recorded, so the first group takes 9 entries, the second covers positions 9 to 18
  // and the third the last 3: 9 + 10 + 3 = 22.
  EXPECT_EQ(std::set<int>(order_.begin(), order_.begin() + 9), (std::set<int>{1, 2, 3, 4, 6, 7, 8, 9, 10}));
  EXPECT_EQ(std::set<int>(order_.begin() + 9, order_.begin() + 19),
            (std::set<int>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
  EXPECT_EQ(std::set<int>(order_.begin() + 19, order_.end()), (std::set<int>{21, 22, 23}));
  EXPECT_LE(server_.peak_in_flight(), 10u);
  // Exactly one request: a failed metadata lookup is not tried again.
  EXPECT_EQ(server_.count("/v1/cf/mods/1005/files/5"), 1u);
  EXPECT_EQ(server_.count("/v1/cf/mods/5000/files/1"), 0u);

  const stdfs::path dir = data_dir() / "instances" / "Big Pack";
  std::vector<std::string> expected_mods = {"extra.jar"};
  for (int i = 1; i <= 23; ++i)
    if (i != 5 && i != 7 && i != 8 && i != 9) expected_mods.push_back("mod" + std::to_string(i) + ".jar");
  // Text order puts mod10.jar before mod2.jar, so the list built by number has to be sorted before
  // it can match names_in.
  std::sort(expected_mods.begin(), expected_mods.end());
  EXPECT_EQ(names_in(dir / "mods"), expected_mods);
  EXPECT_EQ(orv::fs::read_file(dir / "mods/mod23.jar"), "cf mod 23");
  EXPECT_EQ(orv::fs::read_file(dir / "config/deep/a.txt"), "deep");
  // Both places an escaping path could reach are checked: the instance folder, if the ".." is
  // dropped or counted from mods, and its parent, if it is followed from the instance folder.
  EXPECT_FALSE(stdfs::exists(dir / "outside.txt"));
  EXPECT_FALSE(stdfs::exists(data_dir() / "instances" / "outside.txt"));
  EXPECT_FALSE(stdfs::exists(data_dir() / "instances" / "escape.jar"));
  EXPECT_FALSE(stdfs::exists(dir / "escape.jar"));

  const auto lines = log.lines();
  EXPECT_EQ(count_of(lines, "install_curseforge_modpack: Datei konnte nicht aufgelöst werden: "), 1u) << log.all_text();
  EXPECT_TRUE(log.contains("install_curseforge_modpack: 1 Mods haben keinen öffentlichen Download-Link und wurden übersprungen"));
  // The count covers file 8 alone. File 9, refused for its name, is in neither this number nor the
  // one for missing links.
  EXPECT_TRUE(log.contains("install_curseforge_modpack: 1 Downloads fehlgeschlagen"));
  EXPECT_TRUE(log.contains("install_curseforge_modpack: 'Big Pack' installiert"));

  const json instance = json::parse(reply.body);
  EXPECT_EQ(instance["name"], "Big Pack");
  EXPECT_EQ(instance["minecraftVersion"], "1.20.1");
  EXPECT_EQ(instance["loader"], "forge");
  EXPECT_EQ(instance["loaderVersion"], "1.20.1-47.2.0-universal");
  EXPECT_EQ(instance["memoryMinMb"], 1024);
  EXPECT_EQ(instance["memoryMaxMb"], 4096);
  EXPECT_EQ(instance["icon"], "default");
  EXPECT_EQ(instance["modpackSource"], "curseforge");
  // Sent as the numbers 77 and 88 but stored and answered as text.
  EXPECT_EQ(instance["modpackProjectId"], "77");
  EXPECT_EQ(instance["modpackVersionId"], "88");
  EXPECT_TRUE(std::regex_match(instance["createdAt"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?\+00:00)")));
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].loader_version, "1.20.1-47.2.0-universal");
  expect_tmp_empty();
}

// Covers what the stored row gets: a changed name on a clash, the pack's origin, and the loader
// with its version for Forge, Fabric and no loader at all.
TEST_F(CurseForgeModpack, NamesLoadersAndPackColumns) {
  serve_mod(1);
  const std::string forge = serve_pack("/forge.zip", {1});
  ASSERT_TRUE(install("Pack", forge).ok);
  // Same name as the install before, with no project id and an empty icon. An empty icon stays
  // empty, while a null one becomes "default".
  const Reply second = install("Pack", forge, nullptr, 5, "");
  ASSERT_TRUE(second.ok) << second.body;
  const json clashed = json::parse(second.body);
  EXPECT_TRUE(std::regex_match(clashed["name"].get<std::string>(), std::regex(R"(Pack \([0-9a-f]{8}\))")))
      << clashed["name"];
  EXPECT_TRUE(stdfs::exists(data_dir() / "instances" / clashed["name"].get<std::string>() / "mods/mod1.jar"));
  // Without a project id the source is null as well, yet the file id is still kept.
  EXPECT_EQ(clashed["modpackSource"], nullptr);
  EXPECT_EQ(clashed["modpackProjectId"], nullptr);
  EXPECT_EQ(clashed["modpackVersionId"], "5");
  EXPECT_EQ(clashed["icon"], "");

  struct Case {
    std::string loader;
    json version;
    json expected_loader;
  };
  const std::vector<Case> cases = {{"fabric-0.15.7", "0.15.7", "fabric"}, {"", nullptr, "vanilla"}};
  for (const auto& c : cases) {
    // The loader is part of the path, so each case gets its own pack address and does not replace
    // another's.
    const std::string url = serve_pack("/l" + c.loader + ".zip", {1}, {}, c.loader);
    const Reply reply = install("L" + c.loader, url);
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(json::parse(reply.body)["loader"], c.expected_loader);
    EXPECT_EQ(json::parse(reply.body)["loaderVersion"], c.version);
  }
  // One request per Forge install, so the list is fetched anew each time, and the Fabric and
  // loaderless packs do not ask for it.
  EXPECT_EQ(server_.count("/net/minecraftforge/forge/maven-metadata.xml"), 2u);  // the two Forge packs only

  // Replaces the list with an error. The version is then built from the manifest alone: "1.20.1",
  // a dash and "47.2.0", without the suffix.
  server_.on("/net/minecraftforge/forge/maven-metadata.xml", test::Reply::status_only(500));
  const Reply fallback = install("Fallback", forge);
  ASSERT_TRUE(fallback.ok) << fallback.body;
  EXPECT_EQ(json::parse(fallback.body)["loaderVersion"], "1.20.1-47.2.0");
}

TEST_F(CurseForgeModpack, APackWithoutAnyPublicFileStillInstalls) {
  for (int i = 1; i <= 3; ++i) serve_mod(i, nullptr);
  test::LogCapture log;
  const Reply reply = install("Closed", serve_pack("/closed.zip", {1, 2, 3}));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(names_in(data_dir() / "instances" / "Closed" / "mods"), std::vector<std::string>{});
  // Three files without an address give one summary line, not one line each.
  EXPECT_EQ(count_of(log.lines(), "Mods haben keinen öffentlichen Download-Link"), 1u);
  EXPECT_TRUE(log.contains("install_curseforge_modpack: 3 Mods haben keinen öffentlichen Download-Link und wurden übersprungen"));
  EXPECT_EQ(count_of(log.lines(), "Downloads fehlgeschlagen"), 0u);
}

TEST_F(CurseForgeModpack, FailedInstallsLeaveNoRowFolderOrScratchFile) {
  // A valid pack with no required files, so when it is used with a bad name the name is the reason
  // for the failure.
  const std::string good = serve_pack("/good.zip", {});
  const std::string no_game = serve_pack("/no-game.zip", {}, {}, "forge-47.2.0", "");
  server_.on("/no-manifest.zip", test::Reply::bytes(test::make_zip({{"overrides/a", "a"}})));
  struct Case {
    std::string name;
    std::string url;
    std::string error;  // the whole text, or its start when it ends in '*'
  };
  // The first four cases fail on the download or the pack's contents. The rest are names with a
  // separator, a drive prefix or a parent step, which must be refused before they become part of a
  // path.
  const std::vector<Case> cases = {
      {"A", server_.url("/missing.zip"), "Modpack-Download fehlgeschlagen: " + server_.url("/missing.zip")},
      {"A", "http://127.0.0.2:1/pack.zip", "Modpack-Download fehlgeschlagen: http://127.0.0.2:1/pack.zip"},
      {"A", no_game, "manifest.json enthält keine Minecraft-Version"},
      {"A", server_.url("/no-manifest.zip"), "*"},
      {"../evil", good, "*"},
      {"a/b", good, "*"},
      {"a\\b", good, "*"},
      {"C:evil", good, "*"},
      {"..", good, "*"},
  };
  for (const auto& c : cases) {
    const Reply reply = install(c.name, c.url);
    ASSERT_FALSE(reply.ok) << c.name << " " << c.url;
    // For a bare "*" nothing is left once the star is cut off, and every text starts with the
    // empty string, so such a case asks for a failure without fixing its wording.
    if (c.error.ends_with('*'))
      EXPECT_TRUE(reply.body.starts_with(c.error.substr(0, c.error.size() - 1))) << reply.body;
    else
      EXPECT_EQ(reply.body, c.error);
    EXPECT_TRUE(rows().empty()) << c.name;
    EXPECT_EQ(names_in(data_dir() / "instances"), std::vector<std::string>{}) << c.name;
    // Where "../evil" would end up if it were joined to the instances folder.
    EXPECT_FALSE(stdfs::exists(data_dir() / "evil"));
    expect_tmp_empty();
  }

  // A file where the instances folder belongs: the row goes in, the folder cannot.
  stdfs::remove_all(data_dir() / "instances");
  orv::fs::write_atomic(data_dir() / "instances", "in the way");
  // The failure comes after the row was inserted, so the install has to take the row out again for
  // the next check to hold.
  EXPECT_FALSE(install("Blocked", good).ok);
  EXPECT_TRUE(rows().empty());
  expect_tmp_empty();
}

}  // namespace
}  // namespace orv::app
