// The CurseForge catalogue, file install and manual download commands, through the
// command layer, against a loopback stand-in of the catalogue and its file host, with a
// Downloads folder of the test's own.
#include "app/test_shell.hpp"
#include "base/fs.hpp"
#include "support/fake_clock.hpp"
#include "support/game_mirror.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_http_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>

namespace orv::app {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;

// A record is a JSON text in which "status" is an object with its own "status" key as the tag, as
// in {"status": {"status": "complete"}}. A record lacking those keys yields null and does not
// match, while text that is not JSON makes parse throw.
bool has_status(const std::vector<std::string>& records, const std::string& status) {
  return std::any_of(records.begin(), records.end(), [&](const std::string& r) {
    return json::parse(r)["status"]["status"] == status;
  });
}

// The lambda takes an unsigned char because toupper is undefined for negative values, which a
// plain char can hold.
std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// Each test gets a fresh fixture: its own server, Downloads folder and shell, with one Forge
// instance already created. Request counts and installed rows therefore start from a known state.
class CurseForgeCommands : public ::testing::Test {
 protected:
  CurseForgeCommands() {
    stdfs::create_directories(downloads_);
    auto options = test::TestShell::Options::services_at(server_.base_url());
    options.state.cache_clock = clock_.source();
    // The callback reads `no_downloads_` when it is called, not when it is set up, so a test can
    // take the folder away after the shell exists. It captures `this`, so it must not outlive the
    // fixture.
    options.state.downloads_dir = [this]() -> std::optional<stdfs::path> {
      if (no_downloads_) return std::nullopt;
      return downloads_;
    };
    shell_ = std::make_unique<test::TestShell>(std::move(options));
    const json req = {{"name", "Skyblock"},    {"minecraftVersion", "1.20.1"}, {"loader", "forge"},
                      {"loaderVersion", nullptr}, {"memoryMinMb", 512},           {"memoryMaxMb", 2048},
                      {"icon", nullptr}};
    // An ASSERT cannot be used in a constructor, because it returns from the function, so a failed
    // creation is reported by EXPECT. The next line then relies on the reply holding an "id".
    const Reply created = shell_->call("create_instance", {{"req", req}});
    EXPECT_TRUE(created.ok) << created.body;
    instance_id_ = json::parse(created.body)["id"];
    // The folder is derived from the instance's name in the request above; renaming the instance
    // there means changing this path too.
    mods_ = shell_->data_dir() / "instances" / "Skyblock" / "mods";
    server_.on("/files/jei.jar", test::Reply::bytes(jar_));
  }

  // Every call opens a new channel, so a test that wants the progress has to read "channel" from
  // the arguments it got back. `sha1` is JSON so that a test can pass null as well as a digest.
  json install_args(const std::string& filename, const json& sha1, const std::string& url_path = "/files/jei.jar") {
    return {{"instanceId", instance_id_}, {"modId", 238222},        {"fileId", 4593548},
            {"filename", filename},       {"downloadUrl", server_.url(url_path)},
            {"sha1", sha1},               {"channel", shell_->open_channel()}};
  }
  // An empty `instance_id` stands for the fixture's own instance, which is why this helper cannot
  // be used to send an empty id.
  json import_args(const std::string& filename, const std::string& instance_id = "") {
    return {{"instanceId", instance_id.empty() ? instance_id_ : instance_id},
            {"modId", 238222},
            {"fileId", 4593548},
            {"filename", filename}};
  }
  // Waits until the channel has had a record of that status (the forwarder may still be
  // sending after the answer).
  bool wait_for_status(const std::string& channel, const std::string& status) {
    // Waiting for one more record than the snapshot held means nothing is missed: after looking at
    // 2 records it waits for 3, and a record that arrived in between satisfies that at once. When
    // the wait gives up, the status counts as not seen.
    for (;;) {
      const auto records = shell_->channel_records(channel);
      if (has_status(records, status)) return true;
      if (!shell_->wait_for_records(channel, records.size() + 1)) return false;
    }
  }
  json installed() { return json::parse(shell_->call("get_installed_mods", {{"instanceId", instance_id_}}).body); }
  // What every CurseForge row holds besides its id and time.
  void expect_row(const json& row, const std::string& filename) {
    // The id has to be a random UUID in lower case: the third group starts with 4 and the fourth
    // with 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(row["id"].get<std::string>(),
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    // The time is written in UTC with an explicit offset, and its fraction is either missing or
    // has 3, 6 or 9 digits.
    EXPECT_TRUE(std::regex_match(row["installedAt"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")));
    // Comparing whole objects also catches extra and missing keys. The id and time are copied from
    // the row itself, as they differ from run to run. The numeric ids sent in the request come
    // back as strings.
    EXPECT_EQ(row, (json{{"id", row["id"]}, {"instanceId", instance_id_}, {"projectId", "238222"},
                         {"versionId", "4593548"}, {"filename", filename}, {"sha512", nullptr},
                         {"source", "curseforge"}, {"installedAt", row["installedAt"]}}));
  }

  // Order matters here: `downloads_` is built from `home_`, and `shell_` comes after the server,
  // clock and folder it uses, so it is destroyed before them.
  test::TempDir home_{"orvikan-downloads"};
  const stdfs::path downloads_ = home_.path() / "Downloads";
  bool no_downloads_ = false;
  test::TestHttpServer server_;
  test::FakeClock clock_;
  std::unique_ptr<test::TestShell> shell_;
  std::string instance_id_;
  stdfs::path mods_;
  const std::string jar_ = "PK\x03\x04 just enough items";
};

TEST_F(CurseForgeCommands, CatalogueAnswersKeepTheApiKeys) {
  server_.on("/v1/cf/mods/search", test::Reply::json(test::test_data("curseforge/api/search_mods_mclogs.json")));
  server_.on("/v1/cf/mods/420561", test::Reply::json(test::test_data("curseforge/api/mod_420561.json")));
  server_.on("/v1/cf/mods/420561/files", test::Reply::json(test::test_data("curseforge/api/mod_files_420561.json")));
  const json files = json::parse(test::test_data("curseforge/api/mod_files_420561.json"));
  // The answer for a single file is made from the first file of the recorded list, wrapped in
  // "data", so both routes describe the same file.
  server_.on("/v1/cf/mods/420561/files/8946029", test::Reply::json(json{{"data", files["data"][0]}}.dump()));

  const json params = {{"query", "mclogs"}, {"projectType", "mod"}, {"gameVersion", ""}, {"loader", ""},
                       {"limit", 2},        {"offset", 0},          {"sort", "featured"}};
  const Reply page = shell_->call("search_curseforge", {{"params", params}});
  ASSERT_TRUE(page.ok) << page.body;
  const json page_json = json::parse(page.body);
  EXPECT_EQ(page_json["totalCount"], 2);
  EXPECT_EQ(page_json["data"][0]["slug"], "mclo-gs");
  // The raw text is compared because key order is part of the check; a parsed json object sorts
  // its keys and would hide a change.
  EXPECT_TRUE(page.body.starts_with(R"({"data":[{"id":420561,"name":)")) << page.body;
  EXPECT_EQ(shell_->call("search_curseforge", {{"params", params}}), page);  // from the cache
  EXPECT_EQ(server_.count("/v1/cf/mods/search"), 1u);

  const Reply mod = shell_->call("get_curseforge_mod", {{"modId", 420561}});
  ASSERT_TRUE(mod.ok) << mod.body;
  EXPECT_EQ(json::parse(mod.body)["latestFilesIndexes"][0]["modLoader"], 6);
  const Reply list =
      shell_->call("get_curseforge_files", {{"modId", 420561}, {"gameVersion", "1.21"}, {"loader", "neoforge"}});
  ASSERT_TRUE(list.ok) << list.body;
  // The loader's name is translated for the catalogue: "neoforge" goes out as modLoaderType=6.
  EXPECT_EQ(server_.requests().back().target, "/v1/cf/mods/420561/files?pageSize=50&gameVersion=1.21&modLoaderType=6");
  EXPECT_EQ(json::parse(list.body).size(), 2u);
  const Reply one = shell_->call("get_curseforge_file", {{"modId", 420561}, {"fileId", 8946029}});
  ASSERT_TRUE(one.ok) << one.body;
  EXPECT_TRUE(one.body.starts_with(R"({"id":8946029,"modId":420561,"displayName":)")) << one.body;
  EXPECT_EQ(json::parse(one.body)["hashes"][0], (json{{"value", "8b7833e7a63352c697bceac5ca29a80bf2ffbb31"}, {"algo", 1}}));

  // File 1 has no route on the server, so it answers 404, and the message carries the full address
  // that was asked for.
  EXPECT_EQ(shell_->call("get_curseforge_file", {{"modId", 420561}, {"fileId", 1}}),
            Reply::error("HTTP status client error (404 Not Found) for url (" +
                         server_.url("/v1/cf/mods/420561/files/1") + ")"));

  // Ids that are not unsigned whole numbers are refused before anything is sent.
  const std::size_t sent = server_.requests().size();
  struct Bad {
    json id;
    std::string reason;
  } bad[] = {{-1, "invalid value: integer `-1`, expected u64"},
             {1.5, "invalid type: floating point `1.5`, expected u64"}};
  for (const auto& b : bad) {
    EXPECT_EQ(shell_->call("get_curseforge_files", {{"modId", b.id}, {"gameVersion", ""}, {"loader", ""}}),
              Reply::error("invalid args `modId` for command `get_curseforge_files`: " + b.reason));
    EXPECT_EQ(shell_->call("get_curseforge_file", {{"modId", 1}, {"fileId", b.id}}),
              Reply::error("invalid args `fileId` for command `get_curseforge_file`: " + b.reason));
  }
  EXPECT_EQ(shell_->call("search_curseforge", {{"params", {{"query", "x"}, {"projectType", "mod"}}}}),
            Reply::error("invalid args `params` for command `search_curseforge`: missing field `gameVersion`"));
  // An unchanged request count shows that arguments are checked before any lookup goes out.
  EXPECT_EQ(server_.requests().size(), sent);
}

TEST_F(CurseForgeCommands, InstallWritesFileAndRowAndSkipsAFileAlreadyThere) {
  // The digest is sent in capitals, so both the check after the download and the comparison with
  // the existing file have to ignore case.
  json args = install_args("jei-1.20.1.jar", upper(test::sha1_hex(jar_)));  // the catalogue's digest, in capitals
  const std::string channel = args["channel"];
  const Reply first = shell_->call("install_curseforge_file", args);
  ASSERT_TRUE(first.ok) << first.body;
  expect_row(json::parse(first.body), "jei-1.20.1.jar");
  EXPECT_EQ(orv::fs::read_file(mods_ / "jei-1.20.1.jar"), jar_);
  EXPECT_TRUE(wait_for_status(channel, "complete"));

  // The file is there with its SHA-1: nothing is fetched, and a second row is written.
  const std::string again = shell_->open_channel();
  args["channel"] = again;
  const Reply second = shell_->call("install_curseforge_file", args);
  ASSERT_TRUE(second.ok) << second.body;
  EXPECT_NE(json::parse(second.body)["id"], json::parse(first.body)["id"]);
  EXPECT_EQ(server_.count("/files/jei.jar"), 1u);
  EXPECT_TRUE(wait_for_status(again, "skipped"));

  // Without a SHA-1 (absent or null) nothing is compared.
  json unchecked = install_args("unchecked.jar", nullptr);
  EXPECT_TRUE(shell_->call("install_curseforge_file", unchecked).ok);
  unchecked.erase("sha1");
  unchecked["filename"] = "unchecked-2.jar";
  EXPECT_TRUE(shell_->call("install_curseforge_file", unchecked).ok);
  EXPECT_EQ(orv::fs::read_file(mods_ / "unchecked-2.jar"), jar_);
  // Two rows come from the repeated install of the first file and two from the files without a
  // digest, so repeating an install does not replace its earlier row.
  EXPECT_EQ(installed().size(), 4u);
}

TEST_F(CurseForgeCommands, InstallRefusesBeforeItFetchesAndWritesNoRowForAFailedDownload) {
  // The names cover the empty name, the two dot names, both kinds of path separator and a drive
  // prefix; backslash and colon are refused even on systems where file names may contain them.
  for (const std::string name : {"", ".", "..", "../escape.jar", "a/b.jar", "a\\b.jar", "C:evil.jar"}) {
    const Reply reply = shell_->call("install_curseforge_file", install_args(name, nullptr));
    EXPECT_TRUE(!reply.ok && reply.body.starts_with("Ungültiger Dateiname: ")) << name << ": " << reply.body;
  }
  json args = install_args("ok.jar", nullptr);
  args["instanceId"] = "nope";
  EXPECT_EQ(shell_->call("install_curseforge_file", args), Reply::error("Instanz nope nicht gefunden"));
  // This has to come before the downloads below: it shows that neither the bad names nor the
  // unknown instance led to a request.
  EXPECT_TRUE(server_.requests().empty());

  json gone = install_args("gone.jar", nullptr, "/files/gone.jar");
  const std::string channel = gone["channel"];
  EXPECT_EQ(shell_->call("install_curseforge_file", gone),
            Reply::error("Download fehlgeschlagen: " + server_.url("/files/gone.jar")));
  EXPECT_TRUE(wait_for_status(channel, "failed"));
  // Forty letters 'a' have the form of a SHA-1 but do not match the jar, so the download itself
  // succeeds and the comparison fails. No file may remain under the final name.
  EXPECT_EQ(shell_->call("install_curseforge_file", install_args("wrong.jar", std::string(40, 'a'))),
            Reply::error("Download fehlgeschlagen: " + server_.url("/files/jei.jar")));
  EXPECT_FALSE(stdfs::exists(mods_ / "wrong.jar"));
  EXPECT_EQ(installed(), json::array());
}

TEST_F(CurseForgeCommands, ImportTakesOverAFileFromTheDownloadsFolder) {
  // Not there (yet): false, whatever the instance.
  EXPECT_EQ(shell_->call("import_curseforge_download", import_args("jei.jar")), Reply::value("false"));
  EXPECT_EQ(shell_->call("import_curseforge_download", import_args("jei.jar", "no-such-instance")),
            Reply::value("false"));
  // A link whose target is missing counts as no file, so the answer is false and not an error.
  stdfs::create_symlink(downloads_ / "nowhere.jar", downloads_ / "dangling.jar");
  EXPECT_EQ(shell_->call("import_curseforge_download", import_args("dangling.jar")), Reply::value("false"));
  EXPECT_EQ(installed(), json::array());

  orv::fs::write_atomic(downloads_ / "jei.jar", jar_);
  // An older file is put at the destination first, so the import has to overwrite it.
  orv::fs::write_atomic(mods_ / "jei.jar", "an older copy");
  test::LogCapture logs;
  EXPECT_EQ(shell_->call("import_curseforge_download", import_args("jei.jar")), Reply::value("true"));
  EXPECT_EQ(orv::fs::read_file(mods_ / "jei.jar"), jar_);
  EXPECT_EQ(orv::fs::read_file(downloads_ / "jei.jar"), jar_);  // the source stays
  EXPECT_TRUE(logs.contains("orvik_vamon_lib::commands::curseforge: import_curseforge_download: 'jei.jar' importiert"))
      << logs.all_text();
  ASSERT_EQ(installed().size(), 1u);
  expect_row(installed()[0], "jei.jar");

  // Again: copied again, a second row.
  EXPECT_EQ(shell_->call("import_curseforge_download", import_args("jei.jar")), Reply::value("true"));
  EXPECT_EQ(installed().size(), 2u);
  // With the file now in the folder, the unknown instance is an error, whereas without it the
  // answer was false: the file is looked for before the instance.
  EXPECT_EQ(shell_->call("import_curseforge_download", import_args("jei.jar", "gone")),
            Reply::error("Instanz gone nicht gefunden"));

  // A link planted at the destination is replaced, not written through.
  const stdfs::path outside = home_.path() / "outside.txt";
  orv::fs::write_atomic(outside, "keep");
  // The earlier copy has to go first, since create_symlink fails when the path already exists.
  stdfs::remove(mods_ / "jei.jar");
  stdfs::create_symlink(outside, mods_ / "jei.jar");
  EXPECT_EQ(shell_->call("import_curseforge_download", import_args("jei.jar")), Reply::value("true"));
  EXPECT_FALSE(stdfs::is_symlink(mods_ / "jei.jar"));
  EXPECT_EQ(orv::fs::read_file(outside), "keep");
  EXPECT_EQ(installed().size(), 3u);
}

TEST_F(CurseForgeCommands, ImportFailures) {
  // A folder of that name counts as there, and its copy fails.
  stdfs::create_directories(downloads_ / "folder.jar");
  const Reply folder = shell_->call("import_curseforge_download", import_args("folder.jar"));
  EXPECT_FALSE(folder.ok);
  EXPECT_TRUE(folder.body.starts_with("Kopieren fehlgeschlagen: ")) << folder.body;
  // The text after the prefix is the system's reason, so the test requires that there is one
  // without fixing its wording.
  EXPECT_GT(folder.body.size(), std::string("Kopieren fehlgeschlagen: ").size());
  EXPECT_FALSE(stdfs::exists(mods_ / "folder.jar"));

  for (const std::string name : {"", "..", "../Downloads/x.jar", "a/b.jar", "a\\b.jar"}) {
    const Reply reply = shell_->call("import_curseforge_download", import_args(name));
    EXPECT_TRUE(!reply.ok && reply.body.starts_with("Ungültiger Dateiname: ")) << name << ": " << reply.body;
  }
  // Flipping the flag now affects the shell that is already running. A missing Downloads folder is
  // an error, unlike a file missing from an existing folder, which gives false.
  no_downloads_ = true;
  EXPECT_EQ(shell_->call("import_curseforge_download", import_args("jei.jar")),
            Reply::error("Downloads-Ordner nicht gefunden"));
  EXPECT_EQ(installed(), json::array());
}

TEST_F(CurseForgeCommands, PageAddressesKeepTheSlugOneSegment) {
  const std::string site = server_.base_url();
  // Class ids 6 and 0 both lead to the mc-mods section, while 4471, 12 and 6552 select other ones.
  // The slug is percent-encoded, so "a/b" becomes "a%2Fb" and adds no path segment, '?' and '#'
  // start neither query nor fragment, and the dots of ".." are encoded too.
  struct Case {
    std::string slug;
    std::uint32_t class_id;
    std::string url;
  } cases[] = {
      {"jei", 6, site + "/minecraft/mc-mods/jei/download/42"},
      {"jei", 0, site + "/minecraft/mc-mods/jei/download/42"},
      {"jei", 4471, site + "/minecraft/modpacks/jei/download/42"},
      {"a/b", 6, site + "/minecraft/mc-mods/a%2Fb/download/42"},
      {"a?b=c#d", 12, site + "/minecraft/texture-packs/a%3Fb%3Dc%23d/download/42"},
      {"ice and fire", 6552, site + "/minecraft/shaders/ice%20and%20fire/download/42"},
      {"..", 6, site + "/minecraft/mc-mods/%2E%2E/download/42"},
  };
  for (const auto& c : cases) {
    // The reply body is JSON, so the expected address is dumped as a JSON string, quotes included.
    EXPECT_EQ(shell_->call("curseforge_download_url", {{"slug", c.slug}, {"classId", c.class_id}, {"fileId", 42}}),
              Reply::value(json(c.url).dump()))
        << c.slug;
  }
}

}  // namespace
}  // namespace orv::app
