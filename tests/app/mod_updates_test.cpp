// The mod update check and the mod update, through the command layer, over a mods folder
// of jars and loopback stand-ins of Modrinth, CurseForge and their file hosts.
#include "app/test_shell.hpp"
#include "base/fs.hpp"
#include "db/queries/mods.hpp"
#include "support/fake_clock.hpp"
#include "support/game_mirror.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_http_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

namespace orv::app {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr std::string_view kUpdatePath = "/v2/version_files/update";

void write_file(const stdfs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The names of a folder's entries, sorted.
std::set<std::string> entries(const stdfs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : stdfs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

struct NewFile {
  std::string filename;
  std::string bytes;  // its digests are those of these bytes
  bool primary = true;
};

json modrinth_version(const std::string& project, const std::string& id, const std::vector<NewFile>& files) {
  json list = json::array();
  for (const auto& f : files)
    list.push_back({{"hashes", {{"sha512", test::sha512_hex(f.bytes)}, {"sha1", test::sha1_hex(f.bytes)}}},
                    {"url", "https://cdn.example/" + f.filename},
                    {"filename", f.filename},
                    {"primary", f.primary},
                    {"size", f.bytes.size()}});
  return {{"id", id},
          {"project_id", project},
          {"name", "Version " + id},
          {"version_number", id},
          {"version_type", "release"},
          {"date_published", "2026-08-06T19:40:10.637955Z"},
          {"files", list},
          {"dependencies", json::array()}};
}

class ModUpdates : public ::testing::Test {
 protected:
  ModUpdates() {
    auto options = test::TestShell::Options::services_at(server_.base_url());
    options.state.cache_clock = clock_.source();
    shell_ = std::make_unique<test::TestShell>(std::move(options));
    instance_id_ = make_instance("Survival", "fabric");
    mods_ = mods_of("Survival");
    // Modrinth answers the versions it was given for the digests that were asked.
    server_.on(std::string(kUpdatePath), [this](const test::RecordedRequest& request) {
      json answer = json::object();
      const json body = json::parse(request.body);
      std::lock_guard lock(mu_);
      for (const auto& hash : body["hashes"])
        if (auto it = latest_.find(hash); it != latest_.end()) answer[hash.get<std::string>()] = it->second;
      return test::Reply::json(answer.dump());
    });
  }

  std::string make_instance(const std::string& name, const std::string& loader) {
    const json req = {{"name", name},          {"minecraftVersion", "1.20.1"}, {"loader", loader},
                      {"loaderVersion", nullptr}, {"memoryMinMb", 512},           {"memoryMaxMb", 2048},
                      {"icon", nullptr}};
    const Reply created = shell_->call("create_instance", {{"req", req}});
    EXPECT_TRUE(created.ok) << created.body;
    return json::parse(created.body)["id"];
  }
  stdfs::path mods_of(const std::string& name) const { return shell_->data_dir() / "instances" / name / "mods"; }

  // Modrinth's newest version for a jar of these bytes.
  void newest(std::string_view jar_bytes, json version) {
    std::lock_guard lock(mu_);
    latest_[test::sha512_hex(jar_bytes)] = std::move(version);
  }

  records::InstalledMod add_row(const std::string& id, const std::string& filename, const std::string& source,
                                const std::string& project, const std::string& version, const std::string& at) {
    records::InstalledMod row{id, instance_id_, project, version, filename, std::nullopt, source, at};
    db::db_insert_installed_mod(*shell_->state()->db, row);
    return row;
  }

  Reply check(const std::string& id) { return shell_->call("check_mod_updates", {{"instanceId", id}}); }
  json checked(const std::string& id) {
    const Reply reply = check(id);
    EXPECT_TRUE(reply.ok) << reply.body;
    return reply.ok ? json::parse(reply.body) : json();
  }
  json rows() { return json::parse(shell_->call("get_installed_mods", {{"instanceId", instance_id_}}).body); }
  std::size_t update_requests() const { return server_.count(kUpdatePath); }

  test::TestHttpServer server_;
  test::FakeClock clock_;
  std::unique_ptr<test::TestShell> shell_;
  std::string instance_id_;
  stdfs::path mods_;
  std::mutex mu_;
  std::map<std::string, json> latest_;
};

// ---- check_mod_updates ----

TEST_F(ModUpdates, SendsEveryJarsDigestInListingOrderWithTheLoadersOfTheInstance) {
  struct Case {
    std::string loader;
    json loaders;
  };
  const std::vector<Case> cases = {{"fabric", {"fabric"}},
                                   {"forge", {"forge"}},
                                   {"neoforge", {"neoforge", "forge"}},
                                   {"quilt", {"quilt", "fabric"}},
                                   {"vanilla", json::array()},
                                   {"Fabric", {"Fabric"}}};
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(cases[c].loader);
    const std::string name = "Pack " + std::to_string(c);
    const std::string id = make_instance(name, cases[c].loader);
    const stdfs::path mods = mods_of(name);
    // Enough jars of mixed sizes that eight hashing at once finish out of order.
    for (int i = 0; i < 30; ++i)
      write_file(mods / ("mod-" + std::to_string(i) + ".jar"), test::made_bytes(i, i % 3 == 0 ? 600'000 : 100 + i));
    write_file(mods / "UPPER.JAR", "upper");
    write_file(mods / "same-bytes.jar", test::made_bytes(0, 600'000));  // a digest twice is sent twice
    write_file(mods / "off.jar.disabled", "off");
    write_file(mods / ".jar", "no extension");
    write_file(mods / "readme.txt", "text");
    stdfs::create_directories(mods / "libs.d");

    // The hashes in the order the folder lists them.
    json hashes = json::array();
    for (const auto& e : stdfs::directory_iterator(mods)) {
      const std::string file = e.path().filename().string();
      if (file == "off.jar.disabled" || file == ".jar" || file == "readme.txt" || file == "libs.d") continue;
      hashes.push_back(test::sha512_hex(orv::fs::read_file(e.path())));
    }
    ASSERT_EQ(hashes.size(), 32u);
    server_.clear_log();
    EXPECT_EQ(check(id), Reply::value("[]"));
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, kUpdatePath);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    const json body = {{"hashes", hashes}, {"algorithm", "sha512"}, {"loaders", cases[c].loaders},
                       {"game_versions", {"1.20.1"}}};
    EXPECT_EQ(requests[0].body, R"({"hashes":)" + hashes.dump() + R"(,"algorithm":"sha512","loaders":)" +
                                    cases[c].loaders.dump() + R"(,"game_versions":["1.20.1"]})");
    EXPECT_EQ(json::parse(requests[0].body), body);
  }
}

TEST_F(ModUpdates, NoJarsMeansNoRequestAtAll) {
  add_row("cf", "jei.jar", "curseforge", "238222", "1", "2026-01-01T00:00:00+00:00");
  server_.otherwise([](const test::RecordedRequest&) { return test::Reply::json(R"({"data":[]})"); });

  write_file(mods_ / "jei.jar.disabled", "off");
  write_file(mods_ / "notes.txt", "text");
  EXPECT_EQ(check(instance_id_), Reply::value("[]"));
  stdfs::remove_all(mods_);
  EXPECT_EQ(check(instance_id_), Reply::value("[]"));
  EXPECT_TRUE(server_.requests().empty());

  EXPECT_EQ(check("nope"), Reply::error("Instance nope not found"));
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ModUpdates, ModrinthEntriesForJarsWithANewerFile) {
  const std::string tracked = "sodium 0.4", untracked = "lithium 0.10", current = "iris 1.6", twice = "twin bytes",
                    no_files = "empty version", primary = "second is primary", none_primary = "none primary",
                    unknown = "unknown to Modrinth";
  write_file(mods_ / "sodium-0.4.jar", tracked);
  write_file(mods_ / "lithium-0.10.jar", untracked);
  write_file(mods_ / "iris-1.6.jar", current);
  write_file(mods_ / "twin-a.jar", twice);
  write_file(mods_ / "twin-b.jar", twice);
  write_file(mods_ / "empty.jar", no_files);
  write_file(mods_ / "primary.jar", primary);
  write_file(mods_ / "none.jar", none_primary);
  write_file(mods_ / "unknown.jar", unknown);
  // Two rows name sodium's file: the older one is the one it belongs to.
  add_row("row-old", "sodium-0.4.jar", "modrinth", "AANobbMI", "v0.4", "2026-01-01T00:00:00+00:00");
  add_row("row-new", "sodium-0.4.jar", "modrinth", "AANobbMI", "v0.4b", "2026-02-01T00:00:00+00:00");

  newest(tracked, modrinth_version("AANobbMI", "v0.5", {{"sodium-0.5.jar", "sodium 0.5"}}));
  newest(untracked, modrinth_version("gvQqBUqZ", "v0.11", {{"lithium-0.11.jar", "lithium 0.11"}}));
  newest(current, modrinth_version("YL57xq9U", "v1.6", {{"iris-sources.jar", "src", false}, {"iris-1.6.jar", current}}));
  newest(twice, modrinth_version("twin", "v2", {{"twin-2.jar", "twin 2"}}));
  newest(no_files, modrinth_version("empty", "v2", {}));
  newest(primary, modrinth_version("prim", "v2", {{"prim-sources.jar", "s", false}, {"prim-2.jar", "p", true}}));
  newest(none_primary, modrinth_version("nonp", "v2", {{"nonp-2.jar", "n1", false}, {"nonp-2b.jar", "n2", false}}));

  const json updates = checked(instance_id_);
  std::map<std::string, json> by_file;
  for (const auto& u : updates) by_file[u["filename"]] = u;
  // The later of the two twins in listing order gets the entry.
  std::string later_twin;
  for (const auto& e : stdfs::directory_iterator(mods_))
    if (e.path().filename().string().starts_with("twin-")) later_twin = e.path().filename().string();
  EXPECT_EQ(updates.size(), 5u) << updates.dump(1);
  EXPECT_EQ((std::set<std::string>{"sodium-0.4.jar", "lithium-0.10.jar", later_twin, "primary.jar", "none.jar"}),
            [&] {
              std::set<std::string> names;
              for (const auto& [name, _] : by_file) names.insert(name);
              return names;
            }());

  EXPECT_EQ(by_file["sodium-0.4.jar"],
            (json{{"filename", "sodium-0.4.jar"}, {"source", "modrinth"}, {"projectId", "AANobbMI"},
                  {"modId", "row-old"}, {"latestVersionId", "v0.5"}, {"latestVersionName", "Version v0.5"},
                  {"latestFilename", "sodium-0.5.jar"}, {"downloadUrl", "https://cdn.example/sodium-0.5.jar"},
                  {"sha1", test::sha1_hex("sodium 0.5")}, {"sha512", test::sha512_hex("sodium 0.5")}}));
  EXPECT_EQ(by_file["lithium-0.10.jar"]["modId"], nullptr);
  EXPECT_EQ(by_file["primary.jar"]["latestFilename"], "prim-2.jar");
  EXPECT_EQ(by_file["none.jar"]["latestFilename"], "nonp-2.jar");

  // The Modrinth entries come in the order of the jars.
  std::vector<std::string> order;
  for (const auto& e : stdfs::directory_iterator(mods_))
    if (by_file.contains(e.path().filename().string())) order.push_back(e.path().filename().string());
  std::vector<std::string> answered;
  for (const auto& u : updates) answered.push_back(u["filename"]);
  EXPECT_EQ(answered, order);
  EXPECT_EQ(update_requests(), 1u);
}

TEST_F(ModUpdates, ReadsTheRealAnswerOfTheService) {
  const std::string jar = "LuckPerms 5.5.53";
  write_file(mods_ / "LuckPerms-Bukkit-5.5.53.jar", jar);
  std::string real = test::test_data("modrinth/api/version_files_update_luckperms.json");
  const std::string key = json::parse(real).begin().key();
  real.replace(real.find(key), key.size(), test::sha512_hex(jar));
  server_.on(std::string(kUpdatePath), test::Reply::json(real));

  EXPECT_EQ(checked(instance_id_),
            json::array({{{"filename", "LuckPerms-Bukkit-5.5.53.jar"},
                          {"source", "modrinth"},
                          {"projectId", "Vebnzrzj"},
                          {"modId", nullptr},
                          {"latestVersionId", "b0mk8uS6"},
                          {"latestVersionName", "v5.5.71 (Bukkit)"},
                          {"latestFilename", "LuckPerms-Bukkit-5.5.71.jar"},
                          {"downloadUrl", "https://cdn.modrinth.com/data/Vebnzrzj/versions/b0mk8uS6/LuckPerms-Bukkit-5.5.71.jar"},
                          {"sha1", "fc8bb9919fa77c670b7ed5c284bcb66770ea71fc"},
                          {"sha512", "188a91f0a543d23bfda32385fca6db63d61e49c8a422bd452a260bd9cbc6a7d7fe45071199e9fca8f3ce43c2b41ee84fd315bd15464577028ff3951a7d4fab27"}}}));
}

TEST_F(ModUpdates, AJarThatCannotBeReadFailsTheWholeCheck) {
  write_file(mods_ / "fine.jar", "fine");
  stdfs::create_directories(mods_ / "x.jar");
  EXPECT_EQ(check(instance_id_), Reply::error("Is a directory (os error 21)"));
  EXPECT_EQ(update_requests(), 0u);
}

class CurseForgeRows : public ModUpdates {
 protected:
  CurseForgeRows() {
    write_file(mods_ / "modrinth-knows.jar", known_);
    write_file(mods_ / "jei.jar", "jei bytes");
    newest(known_, modrinth_version("known", "v1", {{"modrinth-knows.jar", known_}}));  // up to date
  }

  // The real file list of mod `id`, its newest file changed by `edit`.
  void files_of(const std::string& id, const std::function<void(json&)>& edit) {
    json files = json::parse(test::test_data("curseforge/api/mod_files_420561.json"));
    edit(files["data"][0]);
    server_.on("/v1/cf/mods/" + id + "/files", test::Reply::json(files.dump()));
  }

  const std::string known_ = "a jar Modrinth knows";
};

TEST_F(CurseForgeRows, RowsModrinthDidNotDealWithGoThroughTheFileList) {
  auto newer = [](json&) {};
  files_of("420561", newer);
  files_of("100", newer);
  files_of("200", [](json& f) { f["id"] = 4000; });                 // the installed file is the newest
  files_of("300", [](json& f) { f["downloadUrl"] = nullptr; });     // no third-party download
  files_of("500", newer);                                           // the same file, Modrinth's
  server_.on("/v1/cf/mods/600/files", test::Reply::json(R"({"data":[],"pagination":null})"));
  // Newest first; the file of the first is gone from the folder, and it is still asked.
  add_row("newer", "mclogs-3.3.3.jar", "curseforge", "420561", "8946028", "2026-05-01T00:00:00+00:00");
  add_row("plus", "plus.jar", "curseforge", "+100", "+1", "2026-04-30T00:00:00+00:00");
  add_row("latest", "jei.jar", "curseforge", "200", "4000", "2026-04-29T00:00:00+00:00");
  add_row("no-url", "no-url.jar", "curseforge", "300", "1", "2026-04-28T00:00:00+00:00");
  add_row("by-hand", "hand.jar", "curseforge", "400", "not-a-number", "2026-04-27T00:00:00+00:00");
  add_row("too-big", "big.jar", "curseforge", "18446744073709551616", "1", "2026-04-26T00:00:00+00:00");
  add_row("recognised", "modrinth-knows.jar", "curseforge", "500", "1", "2026-04-25T00:00:00+00:00");
  add_row("empty", "empty.jar", "curseforge", "600", "1", "2026-04-24T00:00:00+00:00");
  add_row("modrinth-row", "other.jar", "modrinth", "700", "1", "2026-04-23T00:00:00+00:00");

  const json updates = checked(instance_id_);
  ASSERT_EQ(updates.size(), 2u) << updates.dump(1);
  EXPECT_EQ(updates[0], (json{{"filename", "mclogs-3.3.3.jar"}, {"source", "curseforge"}, {"projectId", "420561"},
                              {"modId", "newer"}, {"latestVersionId", "8946029"},
                              {"latestVersionName", "mclogs-integration 3.3.4"},
                              {"latestFilename", "mclogs-neoforge-26.1-3.3.4.jar"},
                              {"downloadUrl", "https://edge.forgecdn.net/files/8946/29/mclogs-neoforge-26.1-3.3.4.jar"},
                              {"sha1", "8b7833e7a63352c697bceac5ca29a80bf2ffbb31"},
                              {"sha512", nullptr}}));
  EXPECT_EQ(updates[1]["modId"], "plus");
  EXPECT_EQ(updates[1]["projectId"], "+100");  // as stored

  // Asked in the order of the rows, with the instance's game version and loader; never for
  // a row that does not read, nor for one Modrinth recognised.
  std::vector<std::string> asked;
  for (const auto& r : server_.requests())
    if (r.path.starts_with("/v1/cf/")) {
      asked.push_back(r.path);
      EXPECT_EQ(r.query, "pageSize=50&gameVersion=1.20.1&modLoaderType=4") << r.target;
    }
  EXPECT_EQ(asked, (std::vector<std::string>{"/v1/cf/mods/420561/files", "/v1/cf/mods/100/files",
                                             "/v1/cf/mods/200/files", "/v1/cf/mods/300/files",
                                             "/v1/cf/mods/600/files"}));

  // Within ten minutes a second check asks CurseForge nothing.
  server_.clear_log();
  clock_.advance(9min);
  EXPECT_EQ(checked(instance_id_), updates);
  for (const auto& r : server_.requests()) EXPECT_FALSE(r.path.starts_with("/v1/cf/")) << r.path;
}

TEST_F(CurseForgeRows, ModrinthDownStillAnswersTheCurseForgeEntriesAndSaysWhy) {
  files_of("420561", [](json&) {});
  add_row("cf", "modrinth-knows.jar", "curseforge", "420561", "1", "2026-05-01T00:00:00+00:00");
  struct Case {
    std::string name;
    test::Reply reply;
    std::string logged;
  };
  json undecodable = modrinth_version("known", "v1", {{"x.jar", "x"}});
  undecodable.erase("id");
  test::Reply dropped = test::Reply::json(json{{test::sha512_hex(known_), modrinth_version("known", "v2", {})}}.dump());
  dropped.cut_after = 10;
  const std::vector<Case> cases = {
      {"server error", test::Reply::text("down", 503), "HTTP status server error (503 Service Unavailable)"},
      {"not JSON", test::Reply::text("<html>"), "error decoding response body"},
      {"one version that does not read",
       test::Reply::json(json{{test::sha512_hex(known_), undecodable}}.dump()), "missing field `id`"},
      {"connection dropped", dropped, "error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.on(std::string(kUpdatePath), c.reply);
    test::LogCapture log;
    const json updates = checked(instance_id_);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]["modId"], "cf");
    EXPECT_TRUE(log.contains("WARN orvik_core::mods: Modrinth update lookup failed")) << log.all_text();
    EXPECT_TRUE(log.contains(c.logged)) << log.all_text();
  }

}

// ---- update_mod ----

class UpdateMod : public ModUpdates {
 protected:
  UpdateMod() {
    server_.on("/cdn/new.jar", test::Reply::bytes(new_bytes_));
    write_file(mods_ / "old.jar", old_bytes_);
    old_row_ = add_row("old-row", "old.jar", "modrinth", "AANobbMI", "v1", "2026-01-01T00:00:00+00:00");
  }

  json entry(const std::string& filename, const std::string& latest, const json& mod_id) const {
    return {{"filename", filename},
            {"source", "modrinth"},
            {"projectId", "AANobbMI"},
            {"modId", mod_id},
            {"latestVersionId", "v2"},
            {"latestVersionName", "Sodium 2"},
            {"latestFilename", latest},
            {"downloadUrl", server_.url("/cdn/new.jar")},
            {"sha1", test::sha1_hex(new_bytes_)},
            {"sha512", test::sha512_hex(new_bytes_)}};
  }
  Reply update(const json& entry) {
    return shell_->call("update_mod", {{"instanceId", instance_id_}, {"update", entry}});
  }

  const std::string old_bytes_ = "old mod bytes";
  const std::string new_bytes_ = "PK\x03\x04 the new mod";
  records::InstalledMod old_row_;
};

TEST_F(UpdateMod, SwapsFileAndRow) {
  struct Case {
    std::string name;
    std::string latest;
    json mod_id;
  };
  const std::vector<Case> cases = {{"another name", "new.jar", "old-row"},
                                   {"the same name", "old.jar", "old-row"},
                                   {"an untracked file", "new.jar", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stdfs::remove_all(mods_);
    stdfs::create_directories(mods_);
    write_file(mods_ / "old.jar", old_bytes_);
    db::db_delete_installed_mod(*shell_->state()->db, "old-row");
    if (!c.mod_id.is_null()) db::db_insert_installed_mod(*shell_->state()->db, old_row_);
    add_row("other", "other.jar", "modrinth", "other", "v1", "2026-01-02T00:00:00+00:00");

    const Reply reply = update(entry("old.jar", c.latest, c.mod_id));
    ASSERT_TRUE(reply.ok) << reply.body;
    const json row = json::parse(reply.body);
    EXPECT_EQ(row, (json{{"id", row["id"]}, {"instanceId", instance_id_}, {"projectId", "AANobbMI"},
                         {"versionId", "v2"}, {"filename", c.latest}, {"sha512", test::sha512_hex(new_bytes_)},
                         {"source", "modrinth"}, {"installedAt", row["installedAt"]}}));
    EXPECT_NE(row["id"], "old-row");
    EXPECT_EQ(entries(mods_), (std::set<std::string>{c.latest}));  // no scratch file left
    EXPECT_EQ(orv::fs::read_file(mods_ / c.latest), new_bytes_);
    const json now = rows();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0], row);
    EXPECT_EQ(now[1]["id"], "other");
    db::db_delete_installed_mod(*shell_->state()->db, row["id"]);
    db::db_delete_installed_mod(*shell_->state()->db, "other");
  }
}

TEST_F(UpdateMod, AnOldFileAlreadyGoneIsFine) {
  stdfs::remove(mods_ / "old.jar");
  const Reply reply = update(entry("old.jar", "new.jar", "old-row"));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(entries(mods_), (std::set<std::string>{"new.jar"}));
  EXPECT_EQ(rows(), json::array({json::parse(reply.body)}));
}

TEST_F(UpdateMod, AFailedDownloadOrDigestKeepsTheOldModAndItsRow) {
  server_.on("/cdn/cut.jar", [this](const test::RecordedRequest&) {
    test::Reply r = test::Reply::bytes(new_bytes_ + new_bytes_);
    r.cut_after = new_bytes_.size();
    return r;
  });
  struct Case {
    std::string name;
    std::function<void(json&)> edit;
    std::string error_start;
  };
  const std::vector<Case> cases = {
      {"status 404", [&](json& e) { e["downloadUrl"] = server_.url("/cdn/gone.jar"); },
       "Download fehlgeschlagen: " + server_.url("/cdn/gone.jar") + ": HTTP status client error (404 Not Found)"},
      {"nobody answers", [](json& e) { e["downloadUrl"] = "http://127.0.0.1:1/new.jar"; },
       "Download fehlgeschlagen: HTTP error: error sending request for url"},
      {"not an address", [](json& e) { e["downloadUrl"] = "no address"; }, "Download fehlgeschlagen: "},
      {"a cut transfer", [&](json& e) { e["downloadUrl"] = server_.url("/cdn/cut.jar"); },
       "Download fehlgeschlagen: "},
      {"wrong SHA-1", [](json& e) { e["sha1"] = std::string(40, 'a'); }, "Download fehlgeschlagen: Checksum mismatch for "},
      {"wrong SHA-512", [](json& e) { e["sha512"] = std::string(128, 'b'); },
       "Download fehlgeschlagen: Checksum mismatch for "},
  };
  for (const std::string& latest : {std::string("old.jar"), std::string("new.jar")}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name + " to " + latest);
      json e = entry("old.jar", latest, "old-row");
      c.edit(e);
      const Reply reply = update(e);
      EXPECT_FALSE(reply.ok);
      EXPECT_TRUE(reply.body.starts_with(c.error_start)) << reply.body;
      EXPECT_EQ(entries(mods_), (std::set<std::string>{"old.jar"}));
      EXPECT_EQ(orv::fs::read_file(mods_ / "old.jar"), old_bytes_);
      ASSERT_EQ(rows().size(), 1u);
      EXPECT_EQ(rows()[0]["id"], "old-row");
    }
  }
  // The SHA-512 text names the file it was for.
  json e = entry("old.jar", "new.jar", "old-row");
  e["sha512"] = std::string(128, 'b');
  EXPECT_EQ(update(e), Reply::error("Download fehlgeschlagen: Checksum mismatch for " + (mods_ / "new.jar").string() +
                                    ": expected " + std::string(128, 'b') + ", got " + test::sha512_hex(new_bytes_)));
  // Digests in capitals, and none at all, are fine.
  e = entry("old.jar", "new.jar", "old-row");
  e["sha1"] = test::sha1_hex(new_bytes_);
  std::transform(e["sha1"].get_ref<std::string&>().begin(), e["sha1"].get_ref<std::string&>().end(),
                 e["sha1"].get_ref<std::string&>().begin(), ::toupper);
  e["sha512"] = nullptr;
  const Reply plain = update(e);
  ASSERT_TRUE(plain.ok) << plain.body;
  EXPECT_EQ(json::parse(plain.body)["sha512"], nullptr);
  EXPECT_EQ(orv::fs::read_file(mods_ / "new.jar"), new_bytes_);
}

TEST_F(UpdateMod, AFileThatCannotBePutInPlaceOrAnOldOneThatStaysChangesNothing) {
  // The old name is a folder with something in it: it cannot be removed.
  stdfs::remove(mods_ / "old.jar");
  stdfs::create_directories(mods_ / "old.jar" / "inside");
  EXPECT_EQ(update(entry("old.jar", "new.jar", "old-row")),
            Reply::error("Altes Mod konnte nicht gelöscht werden: Is a directory (os error 21)"));
  EXPECT_EQ(entries(mods_), (std::set<std::string>{"old.jar"}));
  EXPECT_EQ(update(entry("old.jar", "old.jar", "old-row")),
            Reply::error("Datei konnte nicht gespeichert werden: Is a directory (os error 21)"));
  EXPECT_EQ(entries(mods_), (std::set<std::string>{"old.jar"}));
  EXPECT_EQ(rows().size(), 1u);

  // No mods folder: nothing is fetched and none is made.
  stdfs::remove_all(mods_);
  server_.clear_log();
  EXPECT_EQ(update(entry("old.jar", "new.jar", "old-row")),
            Reply::error("Datei konnte nicht gespeichert werden: No such file or directory (os error 2)"));
  EXPECT_FALSE(stdfs::exists(mods_));
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(rows().size(), 1u);
}

TEST_F(UpdateMod, ALinkPlantedAtTheNewNameIsReplacedNotWrittenThrough) {
  test::TempDir outside("orvikan-outside");
  write_file(outside / "target", "keep me");
  stdfs::create_symlink(outside / "target", mods_ / "new.jar");
  ASSERT_TRUE(update(entry("old.jar", "new.jar", "old-row")).ok);
  EXPECT_FALSE(stdfs::is_symlink(mods_ / "new.jar"));
  EXPECT_EQ(orv::fs::read_file(mods_ / "new.jar"), new_bytes_);
  EXPECT_EQ(orv::fs::read_file(outside / "target"), "keep me");
}

TEST_F(UpdateMod, ACurseForgeEntryGivesACurseForgeRow) {
  const Reply reply = update({{"filename", "old.jar"},
                              {"source", "curseforge"},
                              {"projectId", "420561"},
                              {"modId", "old-row"},
                              {"latestVersionId", "8946029"},
                              {"latestVersionName", "mclogs-integration 3.3.4"},
                              {"latestFilename", "mclogs-3.3.4.jar"},
                              {"downloadUrl", server_.url("/cdn/new.jar")},
                              {"sha1", test::sha1_hex(new_bytes_)},
                              {"sha512", nullptr}});
  ASSERT_TRUE(reply.ok) << reply.body;
  const json row = json::parse(reply.body);
  EXPECT_EQ(row["source"], "curseforge");
  EXPECT_EQ(row["projectId"], "420561");
  EXPECT_EQ(row["versionId"], "8946029");
  EXPECT_EQ(row["sha512"], nullptr);
  EXPECT_EQ(rows(), json::array({row}));
}

TEST_F(UpdateMod, RefusesHostileNamesAndUnknownInstancesBeforeAnyRequest) {
  for (const std::string& name : std::vector<std::string>{"", ".", "..", "../instance.toml", "a/b.jar", "a\\b.jar",
                                                        "C:evil.jar", std::string("a\0b", 3)}) {
    for (const bool as_old : {true, false}) {
      SCOPED_TRACE(name + (as_old ? " as the old name" : " as the new name"));
      const Reply reply = update(as_old ? entry(name, "new.jar", "old-row") : entry("old.jar", name, "old-row"));
      EXPECT_FALSE(reply.ok);
      EXPECT_TRUE(reply.body.starts_with("Ungültiger Dateiname: ")) << reply.body;
    }
  }
  EXPECT_EQ(shell_->call("update_mod", {{"instanceId", "nope"}, {"update", entry("old.jar", "new.jar", "old-row")}}),
            Reply::error("Instance nope not found"));
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(stdfs::exists(mods_.parent_path() / "instance.toml"));
  EXPECT_EQ(entries(mods_), (std::set<std::string>{"old.jar"}));
  EXPECT_EQ(rows().size(), 1u);
}

TEST_F(UpdateMod, AppliesAnEntryOfTheCheck) {
  const std::string sodium_05 = "sodium 0.5";
  server_.on("/cdn/sodium-0.5.jar", test::Reply::bytes(sodium_05));
  json version = modrinth_version("AANobbMI", "v0.5", {{"sodium-0.5.jar", sodium_05}});
  version["files"][0]["url"] = server_.url("/cdn/sodium-0.5.jar");
  newest(old_bytes_, version);

  const json updates = checked(instance_id_);
  ASSERT_EQ(updates.size(), 1u);
  const Reply reply = update(updates[0]);
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(entries(mods_), (std::set<std::string>{"sodium-0.5.jar"}));
  EXPECT_EQ(rows(), json::array({json::parse(reply.body)}));
  // The new file is the newest now.
  newest(sodium_05, version);
  EXPECT_EQ(checked(instance_id_), json::array());
}

}  // namespace
}  // namespace orv::app
