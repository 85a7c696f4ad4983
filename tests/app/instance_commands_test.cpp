// The instance commands on a temporary data directory, through the test shell.
#include "app/fake_file_manager.hpp"
#include "app/test_shell.hpp"
#include "db/queries/instance.hpp"
#include "db/queries/mods.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <toml++/toml.h>

#include <regex>

namespace orv::app {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace stdfs = std::filesystem;

// The fraction may be absent or have 3, 6 or 9 digits, and the offset must be written as +00:00.
// 2025-01-01T00:00:00.123+00:00 matches, the same time ending in Z does not.
constexpr const char* kRfc3339 = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)";
// A space instead of the T, with no fraction and no offset, as in 2025-01-01 00:00:00.
constexpr const char* kDatabaseTime = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)";

std::string clash(const std::string& name) {
  return "Eine Instance mit dem Namen \"" + name + "\" existiert bereits. Bitte wähle einen anderen Namen.";
}

// A value that is not a string, null included, gives false instead of throwing. regex_match needs
// the whole string to fit, so the patterns carry no anchors.
bool matches(const json& value, const char* pattern) {
  return value.is_string() && std::regex_match(value.get<std::string>(), std::regex(pattern));
}

// The parameters are taken by value so that the coroutine keeps its own copies while it waits for
// write access to the table.
core::runtime::Task<void> mark_running(core::launch::RunningInstances running, std::string key, bool on) {
  auto table = co_await running->write();
  if (on) {
    table->emplace(key, nullptr);
  } else {
    table->erase(key);
  }
}

// The helpers fall in two groups. Some send commands through the shell as the front-end would, and
// the others reach past the commands to the database, the running table or the disk, to set up
// states the commands would refuse or to check what they left behind.
class InstanceCommands : public ::testing::Test {
 protected:
  // Fills in a valid vanilla request and lets `change` replace single top-level keys. With
  // {"loader": "forge"} only the loader differs and the memory limits stay 512 and 2048.
  Reply try_create(const std::string& name, const json& change = json::object()) {
    json req = {{"name", name},          {"minecraftVersion", "1.20.1"}, {"loader", "vanilla"},
                {"loaderVersion", nullptr}, {"memoryMinMb", 512},        {"memoryMaxMb", 2048},
                {"icon", nullptr}};
    req.update(change);
    return shell_.call("create_instance", {{"req", req}});
  }

  // For creations that must succeed. EXPECT does not stop the test, so on failure the caller gets
  // a null json and carries on with the failure recorded.
  json create(const std::string& name, const json& change = json::object()) {
    auto reply = try_create(name, change);
    EXPECT_TRUE(reply.ok) << reply.body;
    return reply.ok ? json::parse(reply.body) : json();
  }

  // Sends `instance` back as the settings dialog does, with `change` applied.
  Reply update(const json& instance, const json& change) {
    json req;
    // These are 14 of the 20 keys an instance is answered with. Play time, last played, creation
    // time and the three modpack fields are not sent, so an update can keep them only by taking
    // them from the stored row. `at` throws if a listed key is missing from `instance`.
    for (const char* key : {"id", "name", "minecraftVersion", "loader", "loaderVersion", "memoryMinMb", "memoryMaxMb",
                            "extraJvmArgs", "extraGameArgs", "resolutionWidth", "resolutionHeight", "javaOverride",
                            "icon", "notes"}) {
      req[key] = instance.at(key);
    }
    // Applied last so that `change` wins over the copied fields, the id included; that is how a
    // test sends an update for an unknown id.
    req.update(change);
    return shell_.call("update_instance", {{"req", req}});
  }

  json get(const std::string& id) {
    auto reply = shell_.call("get_instance", {{"id", id}});
    EXPECT_TRUE(reply.ok) << reply.body;
    return reply.ok ? json::parse(reply.body) : json();
  }

  // Sorted here so that the expectations do not depend on the order the command lists them in. The
  // order is by bytes, so "Base (Kopie 2)" comes before "Base (Kopie)": a space sorts before a
  // closing bracket.
  std::vector<std::string> names() {
    auto reply = shell_.call("list_instances");
    EXPECT_TRUE(reply.ok) << reply.body;
    std::vector<std::string> out;
    for (const auto& i : json::parse(reply.body)) out.push_back(i.at("name"));
    std::sort(out.begin(), out.end());
    return out;
  }

  // Calls any command that is expected to succeed and parses its answer. The command's name goes
  // into the failure message because the line reported is the one in here, not the caller's.
  json answer(const std::string& command, const json& args) {
    auto reply = shell_.call(command, args);
    EXPECT_TRUE(reply.ok) << command << ": " << reply.body;
    return reply.ok ? json::parse(reply.body) : json();
  }

  // Only builds the path. It neither checks the name nor creates anything, so it also serves for
  // folders that must not exist.
  stdfs::path dir(const std::string& name) const { return shell_.data_dir() / "instances" / name; }
  db::Pool& db() const { return *shell_.state()->db; }
  // Blocks until the table has changed, so the next command already sees the new state without a
  // real game being started.
  void set_running(const std::string& key, bool on) {
    shell_.runtime().block_on(mark_running(shell_.state()->running, key, on));
  }
  // Inserts the record only and puts no file in the mods folder, which lets a test have a record
  // without a file or a file without a record.
  void add_mod(const std::string& id, const std::string& instance_id, const std::string& file,
               const std::string& source) const {
    db::db_insert_installed_mod(db(), {id, instance_id, "p", "v", file, std::nullopt, source, "2025-01-01T00:00:00+00:00"});
  }
  // Replaces existing content. The stream is a temporary that closes at the end of its statement,
  // so the bytes are written out before the next command runs.
  static void write(const stdfs::path& file, const std::string& content) {
    stdfs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  }
  // A missing file reads as an empty string, so comparing with non-empty content also proves that
  // the file exists.
  static std::string read(const stdfs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Entries of the instances folder, scratch folders included.
  std::vector<std::string> instance_folders() const {
    std::vector<std::string> out;
    // With the error code a missing `instances` folder gives an empty list instead of an
    // exception.
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(shell_.data_dir() / "instances", ec))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  test::TempDir outside_{"orvikan-outside"};  // the player's own files
  test::TestShell shell_;
};

TEST_F(InstanceCommands, CreateMakesTheRowTheFolderAndTheInstanceFile) {
  auto reply = shell_.call("create_instance", {{"req",
                                                {{"name", "Survival"},
                                                 {"minecraftVersion", "1.20.1"},
                                                 {"loader", "fabric"},
                                                 {"loaderVersion", "0.15.11"},
                                                 {"memoryMinMb", 512},
                                                 {"memoryMaxMb", 4096},
                                                 {"icon", nullptr}}}});
  ASSERT_TRUE(reply.ok) << reply.body;
  // ordered_json keeps the keys as they stand in the text, while plain json would sort them and
  // the check of their order would mean nothing.
  auto made = nlohmann::ordered_json::parse(reply.body);
  std::vector<std::string> keys;
  for (const auto& [key, value] : made.items()) keys.push_back(key);
  EXPECT_THAT(keys, ElementsAre("id", "name", "minecraftVersion", "loader", "loaderVersion", "memoryMinMb",
                                "memoryMaxMb", "extraJvmArgs", "extraGameArgs", "resolutionWidth", "resolutionHeight",
                                "javaOverride", "icon", "notes", "playtimeSeconds", "lastPlayed", "createdAt",
                                "modpackSource", "modpackProjectId", "modpackVersionId"));
  // The pattern of a random (version 4) UUID: the third group starts with 4 and the fourth with 8,
  // 9, a or b.
  EXPECT_TRUE(matches(made["id"], "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")) << made["id"];
  EXPECT_TRUE(matches(made["createdAt"], kRfc3339)) << made["createdAt"];
  // The request sent null for the icon, so this value was filled in by the command.
  EXPECT_EQ(made["icon"], "default");
  EXPECT_EQ(made["notes"], "");
  EXPECT_EQ(made["extraJvmArgs"], nlohmann::ordered_json::array());
  EXPECT_EQ(made["playtimeSeconds"], 0);
  EXPECT_TRUE(made["lastPlayed"].is_null());
  EXPECT_EQ(made["memoryMaxMb"], 4096);

  const auto folder = dir("Survival");
  for (const char* sub : {"mods", "config", "saves", "screenshots", "logs", "natives", "resourcepacks"})
    EXPECT_TRUE(stdfs::is_directory(folder / sub)) << sub;
  auto file = toml::parse_file((folder / "instance.toml").string());
  EXPECT_EQ(file["id"].value<std::string>(), made["id"].get<std::string>());
  EXPECT_EQ(file["name"].value<std::string>(), "Survival");
  EXPECT_EQ(file["loaderVersion"].value<std::string>(), "0.15.11");
  EXPECT_EQ(file["memoryMaxMb"].value<std::int64_t>(), 4096);
  EXPECT_TRUE(file["extraGameArgs"].is_array());
  EXPECT_EQ(file["createdAt"].value<std::string>(), made["createdAt"].get<std::string>());
  // TOML has no null, so fields without a value are left out of the file instead of being written
  // empty.
  for (const char* absent : {"resolutionWidth", "javaOverride", "lastPlayed", "modpackSource"})
    EXPECT_FALSE(file.contains(absent)) << absent;

  // Read back, the creation time is the database's own.
  auto stored = get(made["id"]);
  EXPECT_TRUE(matches(stored["createdAt"], kDatabaseTime)) << stored["createdAt"];
  // The two times differ in form, and each has been checked against its own pattern. Putting the
  // first one in lets a single comparison cover all the other fields.
  stored["createdAt"] = made["createdAt"];
  EXPECT_EQ(stored, json::parse(reply.body));
  EXPECT_EQ(answer("list_instances", json::object()), json::array({get(made["id"])}));

  // The game version differs from the existing instance's, so the clash rests on the name alone.
  EXPECT_EQ(try_create("Survival", {{"minecraftVersion", "1.21"}}), Reply::error(clash("Survival")));
  EXPECT_EQ(shell_.call("get_instance", {{"id", "nope"}}), Reply::error("Instance nope not found"));
  EXPECT_EQ(names(), std::vector<std::string>{"Survival"});
}

TEST_F(InstanceCommands, NamesThatAreNoFolderNameAreRefusedAtCreateUpdateAndDuplicate) {
  auto kept = create("Kept");
  // The length is given for "x\0y" because a plain literal would end at the zero byte and leave
  // "x", an acceptable name. "../Kept" would resolve to a folder beside `instances`.
  const std::string bad[] = {"", ".", "..", "a/b", "a\\b", "C:", std::string("x\0y", 3), "   ", "../Kept"};
  for (const auto& name : bad) {
    // Dumped as JSON so that the zero byte and the blanks can be read in a failure message.
    SCOPED_TRACE(json(name).dump());
    auto created = try_create(name);
    EXPECT_FALSE(created.ok);
    EXPECT_THAT(created.body, HasSubstr("Ungültiger Instanzname"));
    auto updated = update(kept, {{"name", name}});
    EXPECT_FALSE(updated.ok);
    EXPECT_THAT(updated.body, HasSubstr("Ungültiger Instanzname"));
  }
  // Checked after the whole loop: no refused name left a row or a folder behind, and no refused
  // update renamed the one good instance.
  EXPECT_EQ(names(), std::vector<std::string>{"Kept"});
  EXPECT_EQ(instance_folders(), std::vector<std::string>{"Kept"});
  EXPECT_TRUE(stdfs::exists(dir("Kept") / "instance.toml"));

  // A row stored with such a name (by hand, or by an older program): no folder step
  // reaches outside `instances`, and deleting it takes the row only.
  write(shell_.data_dir() / "victim" / "keep.txt", "mine");
  // Inserted straight into the database, since create_instance has just been shown to refuse such
  // names.
  db::InstanceRow row;
  row.id = "bad";
  row.name = "../victim";
  row.minecraft_version = "1.20.1";
  row.loader = "vanilla";
  // The argument lists are stored as JSON text, so an empty list is "[]" and not an empty string.
  row.extra_jvm_args = row.extra_game_args = "[]";
  row.icon = "default";
  db::db_insert_instance(db(), row);
  // The copy's name would be "../victim (Kopie)", which from `instances` leads to `victim (Kopie)`
  // in the data directory. That is the path checked below.
  auto dup = shell_.call("duplicate_instance", {{"id", "bad"}});
  EXPECT_FALSE(dup.ok);
  EXPECT_THAT(dup.body, HasSubstr("Ungültiger Instanzname"));
  EXPECT_FALSE(stdfs::exists(shell_.data_dir() / "victim (Kopie)"));
  // Deleting succeeds even though the folder step is skipped; otherwise the user could not get rid
  // of such a row.
  EXPECT_EQ(shell_.call("delete_instance", {{"id", "bad"}}), Reply::value("null"));
  EXPECT_EQ(read(shell_.data_dir() / "victim" / "keep.txt"), "mine");
  EXPECT_EQ(names(), std::vector<std::string>{"Kept"});
}

TEST_F(InstanceCommands, AFolderStepThatFailsAfterTheInsertRemovesTheRowAgain) {
  // A file where the folder goes, then a link to the player's own folder.
  write(dir("Blocked"), "a file");
  stdfs::create_directories(outside_ / "elsewhere");
  stdfs::create_directory_symlink(outside_ / "elsewhere", dir("Linked"));
  for (const char* name : {"Blocked", "Linked"}) {
    SCOPED_TRACE(name);
    auto reply = try_create(name);
    EXPECT_FALSE(reply.ok);
    // The message has to name the folder, so the user can tell what is in the way.
    EXPECT_THAT(reply.body, HasSubstr(dir(name).string()));
  }
  // With a row left behind, the name would count as taken although no instance folder belongs to
  // it.
  EXPECT_TRUE(names().empty());
  EXPECT_EQ(read(dir("Blocked")), "a file");
  // The link was not followed: none of the subfolders of a new instance were made in the player's
  // folder.
  EXPECT_TRUE(stdfs::is_empty(outside_ / "elsewhere"));
  // The name is free again once the way is clear.
  stdfs::remove(dir("Blocked"));
  // `create` expects success itself, so this line is the check that no trace of the failed attempt
  // blocks the name.
  create("Blocked");
}

TEST_F(InstanceCommands, UpdateSetsTheFieldsRenamesTheFolderAndKeepsPlayTime) {
  auto alpha = create("Alpha");
  const std::string id = alpha["id"];
  write(dir("Alpha") / "mods" / "a.jar", "jar");
  write(dir("Alpha") / "saves" / "world" / "level.dat", "level");
  write(outside_ / "logo.png", "png");
  // The answer is the path of the copied icon inside the Alpha folder. Kept in `alpha`, it goes
  // back with the update below and names a folder that the rename has by then moved.
  alpha["icon"] = answer("update_instance_icon", {{"id", id}, {"srcPath", (outside_ / "logo.png").string()}});
  // Play time and the modpack fields are not part of an update request, so they are put into the
  // database directly, to show later that the update carried them over.
  db::db_add_playtime(db(), id, 120, "2025-03-01T18:04:05+00:00");
  auto row = db::db_get_instance(db(), id).value();
  row.modpack_source = "modrinth";
  row.modpack_project_id = "P1";
  db::db_update_instance(db(), row);

  // The rename and the settings go in one request on purpose, so the row, the folder and the
  // instance file all have to end up agreeing on the result.
  auto reply = update(alpha, {{"name", "Beta"},
                              {"loader", "fabric"},
                              {"loaderVersion", "0.16.0"},
                              {"memoryMaxMb", 6144},
                              {"extraJvmArgs", {"-Xss4M", "-Dx=\"y\""}},
                              {"resolutionWidth", 1280},
                              {"resolutionHeight", 720},
                              {"javaOverride", "/opt/java/bin/java"},
                              {"notes", "Notizen\nzwei"}});
  ASSERT_TRUE(reply.ok) << reply.body;
  auto beta = json::parse(reply.body);
  // The answer must equal what a fresh read gives, so the front-end can use it without asking
  // again.
  EXPECT_EQ(beta, get(id));
  EXPECT_EQ(beta["name"], "Beta");
  EXPECT_EQ(beta["loaderVersion"], "0.16.0");
  EXPECT_EQ(beta["extraJvmArgs"], json({"-Xss4M", "-Dx=\"y\""}));
  EXPECT_EQ(beta["resolutionWidth"], 1280);
  EXPECT_EQ(beta["playtimeSeconds"], 120);
  EXPECT_EQ(beta["lastPlayed"], "2025-03-01T18:04:05+00:00");
  EXPECT_EQ(beta["modpackSource"], "modrinth");
  EXPECT_EQ(beta["modpackProjectId"], "P1");
  // The icon the dialog sent back moved with the folder.
  EXPECT_EQ(beta["icon"], (dir("Beta") / "icon.png").string());
  EXPECT_EQ(read(beta["icon"].get<std::string>()), "png");

  EXPECT_FALSE(stdfs::exists(dir("Alpha")));
  EXPECT_EQ(read(dir("Beta") / "mods" / "a.jar"), "jar");
  EXPECT_EQ(read(dir("Beta") / "saves" / "world" / "level.dat"), "level");
  auto file = toml::parse_file((dir("Beta") / "instance.toml").string());
  EXPECT_EQ(file["name"].value<std::string>(), "Beta");
  EXPECT_EQ(file["notes"].value<std::string>(), "Notizen\nzwei");
  EXPECT_EQ(file["playtimeSeconds"].value<std::int64_t>(), 120);
  // The quotes inside the argument must survive both the JSON text in the database and the TOML
  // file.
  EXPECT_EQ(file["extraJvmArgs"][1].value<std::string>(), "-Dx=\"y\"");

  // Another instance's name, a folder in the way, an unknown id.
  auto gamma = create("Gamma");
  // Beta belongs to another row, so this fails with the name clash.
  EXPECT_EQ(update(gamma, {{"name", "Beta"}}), Reply::error(clash("Beta")));
  write(dir("Stale") / "x", "left over");
  // Stale has a folder but no row, so the name passes the clash check and the failure comes from
  // the rename on disk. The foreign folder is neither merged nor replaced.
  EXPECT_EQ(update(beta, {{"name", "Stale"}}),
            Reply::error("Ordner konnte nicht umbenannt werden: File exists (os error 17)"));
  // After the failed rename the row must still say Beta, or it would point at the leftover Stale
  // folder and the instance's own files would be lost to it.
  EXPECT_EQ(get(id)["name"], "Beta");
  EXPECT_EQ(read(dir("Stale") / "x"), "left over");
  EXPECT_EQ(read(dir("Beta") / "mods" / "a.jar"), "jar");
  EXPECT_EQ(update(beta, {{"id", "nope"}}), Reply::error("Instance nope not found"));
  EXPECT_EQ(names(), (std::vector<std::string>{"Beta", "Gamma"}));
}

TEST_F(InstanceCommands, ARunningGameIsNeitherDeletedNorRenamed) {
  auto live = create("Live");
  const std::string id = live["id"];
  const std::string running = "Die Instance \"Live\" läuft gerade. Bitte beende das Spiel, bevor du sie ";
  // Launched by id, then directly by its folder (as the front-end spells it).
  for (const std::string& key : {id, dir("Live").string() + "/"}) {
    SCOPED_TRACE(key);
    set_running(key, true);
    EXPECT_EQ(shell_.call("delete_instance", {{"id", id}}), Reply::error(running + "löschst."));
    EXPECT_EQ(update(live, {{"name", "Renamed"}}), Reply::error(running + "umbenennst."));
    EXPECT_TRUE(stdfs::exists(dir("Live") / "instance.toml"));
    EXPECT_EQ(get(id)["name"], "Live");
    // Settings that leave the folder alone may change meanwhile.
    EXPECT_TRUE(update(live, {{"memoryMaxMb", 8192}}).ok);
    // Cleared before the next round, so that each round is refused because of its own key only.
    set_running(key, false);
  }
  // The same two requests now succeed, which shows that the running entry was the only obstacle.
  EXPECT_TRUE(update(live, {{"name", "Renamed"}}).ok);
  EXPECT_EQ(shell_.call("delete_instance", {{"id", id}}), Reply::value("null"));
  EXPECT_TRUE(names().empty());
}

TEST_F(InstanceCommands, DeleteTakesTheModsAndTheLoaderFolderOnlyWhenNoOtherInstanceUsesIt) {
  // How the folder follows from the fields differs by loader. Fabric and Quilt join loader version
  // and game version, Forge puts its name into the middle of its version (1.20.1-47.2.0 becomes
  // 1.20.1-forge-47.2.0), and NeoForge uses its own version without the game's.
  struct Case {
    const char* loader;
    const char* game;
    const char* version;
    const char* folder;  // in versions
  } cases[] = {
      {"fabric", "1.20.1", "0.15.11", "fabric-loader-0.15.11-1.20.1"},
      {"quilt", "1.20.1", "0.26.0", "quilt-loader-0.26.0-1.20.1"},
      {"forge", "1.20.1", "1.20.1-47.2.0", "1.20.1-forge-47.2.0"},
      {"neoforge", "1.21.1", "21.1.80", "neoforge-21.1.80"},
  };
  const auto versions = shell_.data_dir() / "versions";
  // The plain game versions belong to no loader and must outlive every deletion below.
  write(versions / "1.20.1" / "1.20.1.json", "{}");
  write(versions / "1.21.1" / "1.21.1.json", "{}");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loader);
    write(versions / c.folder / (std::string(c.folder) + ".json"), "{}");
    json loader = {{"loader", c.loader}, {"minecraftVersion", c.game}, {"loaderVersion", c.version}};
    auto first = create(std::string(c.loader) + " 1", loader);
    // Same loader, game and loader version as the first, so both instances rely on one folder in
    // `versions`.
    auto second = create(std::string(c.loader) + " 2", loader);
    add_mod(std::string("mod-") + c.loader, first["id"], "m.jar", "modrinth");

    EXPECT_EQ(shell_.call("delete_instance", {{"id", first["id"]}}), Reply::value("null"));
    EXPECT_FALSE(stdfs::exists(dir(first["name"])));
    // The record must go with its instance, or it would refer to an id that no longer exists.
    EXPECT_FALSE(db::db_get_installed_mod(db(), std::string("mod-") + c.loader));
    EXPECT_TRUE(stdfs::exists(versions / c.folder)) << "still used by the second instance";

    EXPECT_EQ(shell_.call("delete_instance", {{"id", second["id"]}}), Reply::value("null"));
    // The last user is gone, so now the loader folder goes too.
    EXPECT_FALSE(stdfs::exists(versions / c.folder));
  }
  // A vanilla instance and one whose loader version holds path parts leave `versions`
  // and everything beside it alone.
  write(versions / "1.20.1-forge-.." / "x", "");
  write(shell_.data_dir() / "victim" / "keep.txt", "mine");
  auto vanilla = create("Vanilla");
  // By the Forge rule this names `versions/1.20.1-forge-../../../victim`. The folder
  // `1.20.1-forge-..` was made above so that the path really resolves on disk: up once to
  // `versions`, up again to the data directory, then into `victim`.
  auto crafted = create("Crafted", {{"loader", "forge"}, {"loaderVersion", "1.20.1-../../../victim"}});
  for (const auto& i : {vanilla, crafted})
    EXPECT_EQ(shell_.call("delete_instance", {{"id", i["id"]}}), Reply::value("null"));
  EXPECT_TRUE(stdfs::exists(versions / "1.20.1" / "1.20.1.json"));
  EXPECT_TRUE(stdfs::exists(versions / "1.21.1" / "1.21.1.json"));
  EXPECT_EQ(read(shell_.data_dir() / "victim" / "keep.txt"), "mine");
  EXPECT_TRUE(names().empty());
  // Covers all the instances made in this test, and also that no scratch folder is left.
  EXPECT_TRUE(instance_folders().empty());
  EXPECT_EQ(shell_.call("delete_instance", {{"id", "nope"}}), Reply::error("Instance nope not found"));
}

TEST_F(InstanceCommands, DuplicateCopiesRowAndFolderUnderTheFirstFreeName) {
  auto base = create("Base", {{"loader", "fabric"}, {"loaderVersion", "0.15.11"}});
  write(dir("Base") / "mods" / "a.jar", "jar");
  // The target does not exist, so a copy that followed the link would fail. The link has to be
  // copied as a link.
  stdfs::create_symlink("/nonexistent/target", dir("Base") / "link");
  write(outside_ / "logo.png", "png");
  answer("update_instance_icon", {{"id", base["id"]}, {"srcPath", (outside_ / "logo.png").string()}});

  auto copy = answer("duplicate_instance", {{"id", base["id"]}});
  EXPECT_EQ(copy["name"], "Base (Kopie)");
  EXPECT_NE(copy["id"], base["id"]);
  EXPECT_EQ(copy["loaderVersion"], "0.15.11");
  EXPECT_TRUE(matches(copy["createdAt"], kRfc3339)) << copy["createdAt"];
  // The icon path points into the copy's own folder; had it kept the original's path, deleting
  // Base would take the copy's picture away.
  EXPECT_EQ(copy["icon"], (dir("Base (Kopie)") / "icon.png").string());
  EXPECT_EQ(read(dir("Base (Kopie)") / "mods" / "a.jar"), "jar");
  EXPECT_TRUE(stdfs::is_symlink(dir("Base (Kopie)") / "link"));
  auto file = toml::parse_file((dir("Base (Kopie)") / "instance.toml").string());
  // The instance file came along with the folder and still described Base, so it has to be written
  // anew with the copy's id and name.
  EXPECT_EQ(file["id"].value<std::string>(), copy["id"].get<std::string>());
  EXPECT_EQ(file["name"].value<std::string>(), "Base (Kopie)");

  // "(Kopie)" is taken by the first copy, and the numbering goes on with 2.
  EXPECT_EQ(answer("duplicate_instance", {{"id", base["id"]}})["name"], "Base (Kopie 2)");
  // A folder left by someone else takes its name out of the choice.
  write(dir("Base (Kopie 3)") / "x", "");
  // Numbers 1 and 2 are taken by rows, 3 only by a folder, so 4 is the first name free in both
  // places.
  EXPECT_EQ(answer("duplicate_instance", {{"id", base["id"]}})["name"], "Base (Kopie 4)");

  // A file that cannot be copied: the new row goes again, no scratch folder stays.
  ASSERT_EQ(::mkfifo((dir("Base") / "pipe").c_str(), 0600), 0);
  // A named pipe is not a regular file, so the copy fails partway, after the row has been
  // inserted.
  auto failed = shell_.call("duplicate_instance", {{"id", base["id"]}});
  EXPECT_FALSE(failed.ok);
  EXPECT_THAT(failed.body, HasSubstr("Kopieren fehlgeschlagen: "));
  // Kopie 3 is missing here but present in the folder list, as it never had a row. Neither list
  // may show a Kopie 5 from the failed attempt.
  EXPECT_EQ(names(), (std::vector<std::string>{"Base", "Base (Kopie 2)", "Base (Kopie 4)", "Base (Kopie)"}));
  EXPECT_EQ(instance_folders(),
            (std::vector<std::string>{"Base", "Base (Kopie 2)", "Base (Kopie 3)", "Base (Kopie 4)", "Base (Kopie)"}));
  EXPECT_EQ(shell_.call("duplicate_instance", {{"id", "nope"}}), Reply::error("Instance nope not found"));
}

TEST_F(InstanceCommands, IconIsCopiedIntoTheFolderAndStoredAtOnce) {
  auto inst = create("Pictured");
  const std::string id = inst["id"];
  // The extension keeps its case, a file without one gets .png, and the dot in the folder name
  // `dir.d` is not mistaken for the start of an extension.
  struct Case {
    const char* source;
    const char* copy;
  } cases[] = {{"shot.JPG", "icon.JPG"}, {"noext", "icon.png"}, {"dir.d/pic.webp", "icon.webp"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    // Each file contains its own name, so reading the copy tells which source it came from.
    write(outside_ / c.source, c.source);
    auto path = answer("update_instance_icon", {{"id", id}, {"srcPath", (outside_ / c.source).string()}});
    EXPECT_EQ(path, (dir("Pictured") / c.copy).string());
    EXPECT_TRUE(stdfs::path(path.get<std::string>()).is_absolute());
    EXPECT_EQ(read(path.get<std::string>()), c.source);
    // The row and the instance file both hold the new path already, with no update_instance in
    // between.
    EXPECT_EQ(get(id)["icon"], path);
    EXPECT_EQ(toml::parse_file((dir("Pictured") / "instance.toml").string())["icon"].value<std::string>(),
              path.get<std::string>());
  }
  EXPECT_EQ(shell_.call("update_instance_icon", {{"id", id}, {"srcPath", (outside_ / "missing.png").string()}}),
            Reply::error("Copy failed: No such file or directory (os error 2)"));
  // The failed copy must leave the icon of the last successful round in place.
  EXPECT_EQ(get(id)["icon"], (dir("Pictured") / "icon.webp").string());
  // The source exists this time, so the id is the only thing wrong.
  EXPECT_EQ(shell_.call("update_instance_icon", {{"id", "nope"}, {"srcPath", (outside_ / "noext").string()}}),
            Reply::error("Instance nope not found"));
}

TEST_F(InstanceCommands, ScreenshotsAreTheImagesOfTheFolderSortedByPath) {
  auto inst = create("Shots");
  const auto shots = dir("Shots") / "screenshots";
  // The extension counts in any case. The gif and the text file are left out, and so is `png`,
  // which is a bare name without an extension.
  for (const char* name : {"b.PNG", "a.jpg", "Z.png", "c.JpEg", "d.gif", "notes.txt", "png"}) write(shots / name, "");
  // A folder whose name ends like an image must not be listed as one.
  stdfs::create_directories(shots / "folder.png");
  // The order is by bytes, so the capital Z comes before the small a.
  EXPECT_EQ(answer("list_screenshots", {{"id", inst["id"]}}),
            json({(shots / "Z.png").string(), (shots / "a.jpg").string(), (shots / "b.PNG").string(),
                  (shots / "c.JpEg").string()}));
  // Without the folder the list is empty and not an error, since the user may delete it at any
  // time.
  stdfs::remove_all(shots);
  EXPECT_EQ(answer("list_screenshots", {{"id", inst["id"]}}), json::array());
  EXPECT_EQ(shell_.call("list_screenshots", {{"id", "nope"}}), Reply::error("Instance nope not found"));
}

TEST_F(InstanceCommands, ModFilesAreListedWithTheirRecordsAndDeletedByPlainName) {
  auto inst = create("Modded");
  const std::string id = inst["id"];
  const auto mods = dir("Modded") / "mods";
  for (const char* name : {"b.jar", "A.JAR", "tracked.jar", "cf.jar", "readme.txt"}) write(mods / name, name);
  add_mod("m1", id, "tracked.jar", "modrinth");
  add_mod("c1", id, "cf.jar", "curseforge");
  // A record whose file is gone. The listing starts from the files in the folder, so this one must
  // not show up.
  add_mod("gone", id, "removed.jar", "modrinth");
  // Files and records are matched by file name: a jar without a record is "local" with a null
  // modId. `readme.txt` is left out, and the extension counts in capitals too.
  EXPECT_EQ(answer("list_instance_mods", {{"id", id}}), json::parse(R"([
      {"filename": "A.JAR", "source": "local", "modId": null},
      {"filename": "b.jar", "source": "local", "modId": null},
      {"filename": "cf.jar", "source": "curseforge", "modId": "c1"},
      {"filename": "tracked.jar", "source": "modrinth", "modId": "m1"}])"));

  // `b..jar` contains no separator but is refused as well, since two dots in a row are not
  // accepted anywhere in the name. The backslash is refused although it does not separate folders
  // here.
  for (const char* name : {"../b.jar", "x/b.jar", "x\\b.jar", "..", ".", "", "b..jar"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(shell_.call("delete_mod_file", {{"instanceId", id}, {"filename", name}}),
              Reply::error("Invalid filename"));
  }
  // The name passes the check, so the message comes from the removal itself and carries the
  // system's reason.
  EXPECT_EQ(shell_.call("delete_mod_file", {{"instanceId", id}, {"filename", "absent.jar"}}),
            Reply::error("Failed to delete file: No such file or directory (os error 2)"));
  EXPECT_EQ(shell_.call("delete_mod_file", {{"instanceId", "nope"}, {"filename", "b.jar"}}),
            Reply::error("Instance nope not found"));
  // A link in the folder goes; what it points at stays.
  write(outside_ / "shared.jar", "shared");
  stdfs::create_symlink(outside_ / "shared.jar", mods / "linked.jar");
  for (const char* name : {"b.jar", "linked.jar"})
    EXPECT_EQ(shell_.call("delete_mod_file", {{"instanceId", id}, {"filename", name}}), Reply::value("null"));
  EXPECT_EQ(read(outside_ / "shared.jar"), "shared");
  // A.JAR, cf.jar and tracked.jar remain of the five jars that were in the folder.
  EXPECT_EQ(answer("list_instance_mods", {{"id", id}}).size(), 3u);

  stdfs::remove_all(mods);
  // The records of tracked.jar and cf.jar are still stored, yet without the folder nothing is
  // listed.
  EXPECT_EQ(answer("list_instance_mods", {{"id", id}}), json::array());
  EXPECT_EQ(shell_.call("list_instance_mods", {{"id", "nope"}}), Reply::error("Instance nope not found"));
}

TEST_F(InstanceCommands, ADamagedArgumentListReadsAsEmptyAndHidesNoInstance) {
  auto damaged = create("Damaged");
  create("Fine");
  // The damage is written to the row directly, because an update takes the arguments as lists and
  // not as stored text.
  auto row = db::db_get_instance(db(), damaged["id"]).value();
  row.extra_jvm_args = "-Xmx2G";   // not JSON
  row.extra_game_args = "[1, 2]";  // not a list of texts
  db::db_update_instance(db(), row);
  // One unreadable row must not make the whole list fail, or the player would lose sight of all
  // the other instances too.
  EXPECT_EQ(names(), (std::vector<std::string>{"Damaged", "Fine"}));
  auto read_back = get(damaged["id"]);
  EXPECT_EQ(read_back["extraJvmArgs"], json::array());
  EXPECT_EQ(read_back["extraGameArgs"], json::array());
}

TEST_F(InstanceCommands, OpenInstanceFolderShowsTheFolder) {
  auto inst = create("Shown");
  // Must exist before the command runs, so that the xdg-open found on PATH is the fake one and no
  // real file manager opens.
  test::FakeFileManager fake;
  EXPECT_EQ(shell_.call("open_instance_folder", {{"id", inst["id"]}}), Reply::value("null"));
  // The program writes its record on its own, possibly after the command has answered, so the test
  // waits for one complete start.
  auto lines = fake.wait_for_lines(1);
  // One pid line and one argument line: the program was started once and got the folder as its
  // single argument.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "arg " + dir("Shown").string());
  EXPECT_EQ(shell_.call("open_instance_folder", {{"id", "nope"}}), Reply::error("Instance nope not found"));
}

}  // namespace
}  // namespace orv::app
