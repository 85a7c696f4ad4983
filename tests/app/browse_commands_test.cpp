// The Modrinth catalogue and installed-mod commands, through the command layer, against a
// loopback stand-in of the catalogue and its file host.
#include "app/test_shell.hpp"
#include "base/fs.hpp"
#include "db/queries/mods.hpp"
#include "support/fake_clock.hpp"
#include "support/game_mirror.hpp"
#include "support/temp_dir.hpp"
#include "support/test_http_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>

namespace orv::app {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

bool has_status(const std::vector<std::string>& records, const std::string& status) {
  return std::any_of(records.begin(), records.end(), [&](const std::string& r) {
    return json::parse(r)["status"]["status"] == status;
  });
}

class BrowseCommands : public ::testing::Test {
 protected:
  BrowseCommands() {
    auto options = test::TestShell::Options::services_at(server_.base_url());
    options.state.cache_clock = clock_.source();
    shell_ = std::make_unique<test::TestShell>(std::move(options));
    const json req = {{"name", "Survival"},    {"minecraftVersion", "1.20.1"}, {"loader", "fabric"},
                      {"loaderVersion", nullptr}, {"memoryMinMb", 512},           {"memoryMaxMb", 2048},
                      {"icon", nullptr}};
    const Reply created = shell_->call("create_instance", {{"req", req}});
    EXPECT_TRUE(created.ok) << created.body;
    instance_id_ = json::parse(created.body)["id"];
    mods_ = shell_->data_dir() / "instances" / "Survival" / "mods";
    server_.on("/cdn/sodium.jar", test::Reply::bytes(jar_));
  }

  json install_args(const std::string& filename, const std::string& sha1, const std::string& url_path = "/cdn/sodium.jar") {
    return {{"instanceId", instance_id_}, {"projectId", "AANobbMI"},  {"versionId", "v1"},
            {"filename", filename},       {"downloadUrl", server_.url(url_path)},
            {"sha1", sha1},               {"sha512", "not-checked"}, {"channel", shell_->open_channel()}};
  }
  Reply install(const json& args) { return shell_->call("install_mod", args); }
  json installed(const std::string& id) { return json::parse(shell_->call("get_installed_mods", {{"instanceId", id}}).body); }

  test::TestHttpServer server_;
  test::FakeClock clock_;
  std::unique_ptr<test::TestShell> shell_;
  std::string instance_id_;
  stdfs::path mods_;
  const std::string jar_ = "PK\x03\x04 a mod's bytes";
};

TEST_F(BrowseCommands, CatalogueAnswersGoOutInCamelCase) {
  server_.on("/v2/search", test::Reply::json(test::test_data("modrinth/api/search_chunky_mod.json")));
  server_.on("/v2/project/AANobbMI", test::Reply::json(test::test_data("modrinth/api/project_sodium.json")));
  server_.on("/v2/project/P7dR8mSH/version", test::Reply::json(test::test_data("modrinth/api/project_versions_fabric-api.json")));

  const json params = {{"query", "chunky"}, {"projectType", "mod"}, {"limit", 2}, {"offset", 0}, {"index", "relevance"}};
  const Reply page = shell_->call("search_modrinth", {{"params", params}});
  ASSERT_TRUE(page.ok) << page.body;
  const auto page_json = json::parse(page.body);
  EXPECT_EQ(page_json["totalHits"], 5);
  EXPECT_EQ(page_json["hits"][0]["projectId"], "fALzjamp");
  EXPECT_EQ(shell_->call("search_modrinth", {{"params", params}}), page);  // from the cache
  EXPECT_EQ(server_.count("/v2/search"), 1u);

  const Reply project = shell_->call("get_modrinth_project", {{"id", "AANobbMI"}});
  ASSERT_TRUE(project.ok) << project.body;
  EXPECT_TRUE(project.body.starts_with(R"({"id":"AANobbMI","slug":"sodium","projectType":"mod",)")) << project.body;
  const Reply versions =
      shell_->call("get_modrinth_versions", {{"projectId", "P7dR8mSH"}, {"loaders", json::array()}, {"gameVersions", json::array()}});
  ASSERT_TRUE(versions.ok) << versions.body;
  EXPECT_EQ(json::parse(versions.body)[0]["projectId"], "P7dR8mSH");

  // Errors reach the front-end as their top text; bad arguments send nothing.
  EXPECT_EQ(shell_->call("get_modrinth_project", {{"id", "gone"}}),
            Reply::error("HTTP status client error (404 Not Found) for url (" + server_.url("/v2/project/gone") + ")"));
  EXPECT_EQ(shell_->call("search_modrinth", {{"params", {{"query", "x"}}}}),
            Reply::error("invalid args `params` for command `search_modrinth`: missing field `projectType`"));
  EXPECT_FALSE(shell_->call("get_modrinth_versions", {{"projectId", "P7dR8mSH"}, {"loaders", nullptr},
                                                      {"gameVersions", json::array()}}).ok);
  EXPECT_EQ(server_.requests().size(), 4u);
}

TEST_F(BrowseCommands, InstallWritesFileAndRowAndStreamsProgress) {
  const std::string channel = shell_->open_channel();
  json args = install_args("sodium-0.5.jar", upper(test::sha1_hex(jar_)));  // the catalogue's digest, in capitals
  args["channel"] = channel;
  const Reply first = install(args);
  ASSERT_TRUE(first.ok) << first.body;
  EXPECT_EQ(orv::fs::read_file(mods_ / "sodium-0.5.jar"), jar_);
  const json row = json::parse(first.body);
  EXPECT_TRUE(std::regex_match(row["id"].get<std::string>(),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_TRUE(std::regex_match(row["installedAt"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")))
      << row["installedAt"];
  EXPECT_EQ(row, (json{{"id", row["id"]}, {"instanceId", instance_id_}, {"projectId", "AANobbMI"},
                       {"versionId", "v1"}, {"filename", "sodium-0.5.jar"}, {"sha512", "not-checked"},
                       {"source", "modrinth"}, {"installedAt", row["installedAt"]}}));
  ASSERT_TRUE(shell_->wait_for_records(channel, 3));
  EXPECT_TRUE(has_status(shell_->channel_records(channel), "downloading"));
  EXPECT_TRUE(has_status(shell_->channel_records(channel), "complete"));

  // Again: the file is there with its SHA-1, so nothing is fetched, and a second row is written.
  const std::string again_channel = shell_->open_channel();
  args["channel"] = again_channel;
  const Reply second = install(args);
  ASSERT_TRUE(second.ok) << second.body;
  EXPECT_EQ(server_.count("/cdn/sodium.jar"), 1u);
  ASSERT_TRUE(shell_->wait_for_records(again_channel, 1));
  EXPECT_TRUE(has_status(shell_->channel_records(again_channel), "skipped"));

  const json rows = installed(instance_id_);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], json::parse(second.body));  // newest first
  EXPECT_EQ(rows[1], row);
  EXPECT_EQ(installed("no-such-instance"), json::array());

  // An empty SHA-1 is no SHA-1: nothing to compare.
  EXPECT_TRUE(install(install_args("unchecked.jar", "")).ok);
  EXPECT_EQ(orv::fs::read_file(mods_ / "unchecked.jar"), jar_);
}

TEST_F(BrowseCommands, InstallRefusesBeforeItFetches) {
  const std::string channel = shell_->open_channel();
  for (const std::string& name : std::vector<std::string>{"", ".", "..", "../escape.jar", "a/b.jar", "a\\b.jar",
                                                        "C:evil.jar", std::string("a\0b", 3)}) {
    json args = install_args(name, "");
    args["channel"] = channel;
    const Reply reply = install(args);
    EXPECT_FALSE(reply.ok) << name;
    EXPECT_TRUE(reply.body.starts_with("Ungültiger Dateiname: ")) << reply.body;
  }
  json args = install_args("ok.jar", "");
  args["instanceId"] = "nope";
  EXPECT_EQ(install(args), Reply::error("Instance nope nicht gefunden"));
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(shell_->channel_records(channel).empty());
  EXPECT_FALSE(stdfs::exists(shell_->data_dir() / "instances" / "escape.jar"));

  // A failed download names the address only (the reason goes to the channel) and writes no row.
  const std::string failing = shell_->open_channel();
  args = install_args("gone.jar", "", "/cdn/gone.jar");
  args["channel"] = failing;
  EXPECT_EQ(install(args), Reply::error("Download fehlgeschlagen: " + server_.url("/cdn/gone.jar")));
  // The forwarder may still be sending after the answer: wait for the "failed" record itself.
  bool failed_sent = false;
  for (std::size_t seen = 1; !failed_sent && shell_->wait_for_records(failing, seen); ++seen)
    failed_sent = has_status(shell_->channel_records(failing), "failed");
  EXPECT_TRUE(failed_sent);
  EXPECT_EQ(install(install_args("wrong.jar", std::string(40, 'a'))),
            Reply::error("Download fehlgeschlagen: " + server_.url("/cdn/sodium.jar")));
  EXPECT_FALSE(stdfs::exists(mods_ / "wrong.jar"));
  EXPECT_EQ(installed(instance_id_), json::array());
}

TEST_F(BrowseCommands, UninstallRemovesFileAndRow) {
  auto install_one = [&](const std::string& name) {
    const Reply r = install(install_args(name, test::sha1_hex(jar_)));
    EXPECT_TRUE(r.ok) << r.body;
    return json::parse(r.body)["id"].get<std::string>();
  };
  const std::string a = install_one("a.jar");
  EXPECT_EQ(shell_->call("uninstall_mod", {{"modId", a}}), Reply::value("null"));
  EXPECT_FALSE(stdfs::exists(mods_ / "a.jar"));
  EXPECT_EQ(installed(instance_id_), json::array());
  EXPECT_EQ(shell_->call("uninstall_mod", {{"modId", a}}), Reply::error("Mod " + a + " nicht gefunden"));

  // The player already removed the file: the row still goes.
  const std::string b = install_one("b.jar");
  stdfs::remove(mods_ / "b.jar");
  EXPECT_EQ(shell_->call("uninstall_mod", {{"modId", b}}), Reply::value("null"));
  EXPECT_EQ(installed(instance_id_), json::array());

  // A removal that fails keeps the row.
  const std::string c = install_one("c.jar");
  stdfs::remove(mods_ / "c.jar");
  stdfs::create_directories(mods_ / "c.jar" / "inside");
  EXPECT_EQ(shell_->call("uninstall_mod", {{"modId", c}}),
            Reply::error("Datei konnte nicht gelöscht werden: Directory not empty (os error 39)"));
  EXPECT_EQ(installed(instance_id_).size(), 1u);

  // A link planted in the file's place goes; what it points at stays.
  const std::string d = install_one("d.jar");
  const stdfs::path target = shell_->data_dir() / "keep.txt";
  std::ofstream(target) << "keep";
  stdfs::remove(mods_ / "d.jar");
  stdfs::create_symlink(target, mods_ / "d.jar");
  EXPECT_EQ(shell_->call("uninstall_mod", {{"modId", d}}), Reply::value("null"));
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(mods_ / "d.jar")));
  EXPECT_EQ(orv::fs::read_file(target), "keep");

  // A row naming a path outside the mods folder removes nothing.
  records::InstalledMod planted{"planted", instance_id_, "p", "v", "../instance.toml", std::nullopt, "curseforge", "t"};
  db::db_insert_installed_mod(*shell_->state()->db, planted);
  EXPECT_FALSE(shell_->call("uninstall_mod", {{"modId", "planted"}}).ok);
  EXPECT_TRUE(stdfs::exists(mods_.parent_path() / "instance.toml"));
  EXPECT_EQ(installed(instance_id_).size(), 2u);
}

}  // namespace
}  // namespace orv::app
