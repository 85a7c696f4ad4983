/*
 * Runs the parsers and task builders over stored version files and asset indexes of real Minecraft
 * releases, from very old to recent. Each test loads a file by its id, parses it, and compares
 * fields, download tasks or launch arguments with what that file is known to hold. Windows and
 * Linux are passed in as values, so the results do not depend on the system running the tests.
 * Replacing a data file can therefore break expectations here without any change in the code.
 */
#include "core/version/asset_index.hpp"
#include "core/version/library_files.hpp"
#include "core/version/version_io.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace orv::core::version {
namespace {

using orv::test::test_data;

// Each id is also the name of a data file, so adding one here needs a JSON file of that name under
// mojang/versions.
const char* const kVersions[] = {"rd-132211", "b1.7.3", "1.5.2",  "1.6.4",  "1.7.10", "1.8.9",          "1.12.2",
                                 "1.13",      "1.19",   "1.20.1", "24w14a", "1.21.11", "26.3-snapshot-9"};

// Reads and parses the file anew on each call, so a test may change its copy without affecting
// another.
VersionJson real(const std::string& id) { return parse_version_json(test_data("mojang/versions/" + id + ".json")); }

TEST(RealVersionFiles, ReadAndRoundTrip) {
  for (const char* id : kVersions) {
    SCOPED_TRACE(id);
    VersionJson v = real(id);
    EXPECT_EQ(v.id, id);
    EXPECT_FALSE(v.libraries.empty());
    // Older files give the game arguments as one string, newer ones as lists; a file with neither
    // could not be launched.
    EXPECT_TRUE(v.arguments || v.minecraft_arguments);
    std::string compact = version_json_to_string(v);
    std::string pretty = version_json_to_pretty_string(v);
    EXPECT_EQ(compact.find('\n'), std::string::npos);
    // Comparing whole objects after writing and reading shows that no field the parser keeps is
    // lost by the writer. The compact and pretty forms must mean the same.
    EXPECT_EQ(parse_version_json(compact), v);
    EXPECT_EQ(parse_version_json(pretty), v);
    EXPECT_EQ(parse_partial_version_json(compact).id, v.id);
    // These files stand on their own; a parent id showing up here would send them through
    // inheritance.
    EXPECT_FALSE(parse_version_probe(compact).inherits_from);
  }
}

TEST(RealVersionFiles, Fields) {
  VersionJson old = real("rd-132211");
  EXPECT_EQ(old.type, VersionType::old_alpha);
  EXPECT_EQ(real("b1.7.3").type, VersionType::old_beta);
  EXPECT_EQ(real("24w14a").type, VersionType::snapshot);
  VersionJson v164 = real("1.6.4");
  // A file may lack the Java version, so code using it must check first, as the ASSERT below does
  // before reading through the optional.
  EXPECT_FALSE(v164.java_version);
  EXPECT_EQ(v164.asset_index.id, "legacy");
  VersionJson v1211 = real("1.21.11");
  ASSERT_TRUE(v1211.java_version);
  EXPECT_EQ(v1211.java_version->major_version, 21u);
  EXPECT_TRUE(v1211.arguments);
  EXPECT_FALSE(v1211.minecraft_arguments);
  EXPECT_EQ(real("26.3-snapshot-9").java_version->major_version, 25u);
  EXPECT_TRUE(real("1.12.2").minecraft_arguments);
  EXPECT_TRUE(real("1.20.1").downloads.server);
}

// 1.12.2 lists native archives per system under classifiers: each platform gets its own.
TEST(RealVersionFiles, LibraryTasksPerPlatform) {
  VersionJson v = real("1.12.2");
  const std::filesystem::path libs = "/data/libraries";
  // Compares the end of the path, so a test can name just the jar and leave out its long Maven
  // folders.
  auto has = [](const std::vector<DownloadTask>& tasks, std::string_view tail) {
    for (const auto& t : tasks)
      if (t.dest.generic_string().ends_with(tail)) return true;
    return false;
  };
  auto win = library_tasks(v, platform::windows_x64(), libs);
  auto lin = library_tasks(v, platform::OsInfo{"linux", "x86_64", "64"}, libs);
  EXPECT_TRUE(has(win, "lwjgl-platform-2.9.4-nightly-20150209-natives-windows.jar"));
  EXPECT_FALSE(has(win, "natives-linux.jar"));
  EXPECT_TRUE(has(lin, "lwjgl-platform-2.9.4-nightly-20150209-natives-linux.jar"));
  EXPECT_FALSE(has(lin, "natives-windows.jar"));
  EXPECT_TRUE(has(win, "jinput-platform-2.0.5-natives-windows.jar"));
  for (const auto& t : win) {
    EXPECT_TRUE(t.dest.generic_string().starts_with("/data/libraries/")) << t.dest;
    // These files give a SHA-1 and a size but no SHA-256, so a task must leave that one unset and
    // not fill it with an empty value.
    EXPECT_TRUE(t.expected_sha1 && t.expected_size && !t.expected_sha256);
  }
  auto natives = native_archives(v, platform::windows_x64(), libs);
  ASSERT_FALSE(natives.empty());
  // The list must hold native archives alone; an ordinary library jar in it would be unpacked into
  // the natives folder.
  for (const auto& p : natives) EXPECT_NE(p.filename().string().find("natives-windows"), std::string::npos);

  // Newer files name one library per system and choose by OS name alone.
  VersionJson modern = real("1.21.11");
  auto modern_lin = library_tasks(modern, platform::OsInfo{"linux", "x86_64", "64"}, libs);
  auto modern_win = library_tasks(modern, platform::windows_x64(), libs);
  EXPECT_TRUE(has(modern_lin, "lwjgl-glfw-3.3.3-natives-linux.jar"));
  EXPECT_FALSE(has(modern_lin, "lwjgl-glfw-3.3.3-natives-windows.jar"));
  EXPECT_TRUE(has(modern_win, "lwjgl-glfw-3.3.3-natives-windows.jar"));
  // The arm64 jar is chosen on x64 as well, since its rule names just the system. Filtering it out
  // by its file name would fail here.
  EXPECT_TRUE(has(modern_win, "lwjgl-glfw-3.3.3-natives-windows-arm64.jar"));
  EXPECT_FALSE(has(modern_win, "natives-linux.jar"));

  // v is still the 1.12.2 file, not the modern one; its id appears twice in the path, as folder
  // and as file name.
  DownloadTask client = client_task(v, "/data/versions");
  EXPECT_EQ(client.dest, std::filesystem::path("/data/versions/1.12.2/1.12.2.jar"));
  EXPECT_EQ(client.url, v.downloads.client.url);
  EXPECT_EQ(client.expected_sha1, v.downloads.client.sha1);
}

TEST(RealVersionFiles, ModernArgumentsPerPlatform) {
  VersionJson v = real("1.20.1");
  // The second argument tells whether a custom window size is in use.
  auto jvm_win = evaluate_arguments(v.arguments->jvm, false, platform::windows_x64());
  auto jvm_lin = evaluate_arguments(v.arguments->jvm, false, platform::OsInfo{"linux", "x86_64", "64"});
  auto contains = [](const std::vector<std::string>& a, std::string_view s) {
    return std::find(a.begin(), a.end(), s) != a.end();
  };
  EXPECT_TRUE(contains(jvm_win, "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump"));
  EXPECT_FALSE(contains(jvm_lin, "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump"));
  EXPECT_TRUE(contains(jvm_win, "-Xss1M"));  // an arch rule does not bind arguments
  EXPECT_FALSE(contains(jvm_lin, "-XstartOnFirstThread"));
  // Placeholders come back unreplaced and in file order; filling in the class path is a later
  // step.
  EXPECT_EQ(jvm_lin.back(), "${classpath}");

  auto game = evaluate_arguments(v.arguments->game, false, platform::windows_x64());
  EXPECT_FALSE(contains(game, "--demo"));
  EXPECT_FALSE(contains(game, "--width"));
  // Turning the flag on adds --width but must not bring in --demo, which hangs on a different
  // feature.
  auto sized = evaluate_arguments(v.arguments->game, true, platform::windows_x64());
  EXPECT_TRUE(contains(sized, "--width"));
  EXPECT_FALSE(contains(sized, "--demo"));
}

// Ties the version file, the index it names and the tasks made from it together, using two old
// indexes.
TEST(RealAssetIndexes, ObjectsMapToTasks) {
  struct Case {
    const char* version;
    const char* index;
  } cases[] = {{"1.6.4", "legacy"}, {"1.5.2", "pre-1.6"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    VersionJson v = real(c.version);
    EXPECT_EQ(v.asset_index.id, c.index);
    std::string text = test_data(std::string("mojang/indexes/") + c.index + ".json");
    // The size in the version file must equal the byte count of the stored index, so the data file
    // has to stay byte for byte as it is. Even a change of line endings would fail here.
    EXPECT_EQ(v.asset_index.size, text.size());
    AssetIndexJson index = parse_asset_index(text);
    ASSERT_FALSE(index.objects.empty());
    auto tasks = asset_tasks(index, "/data/assets/objects");
    // Equal counts are asserted first because the loop below moves through tasks and objects side
    // by side, and a shorter task list would be read past its end.
    ASSERT_EQ(tasks.size(), index.objects.size());
    auto task = tasks.begin();
    // Tasks must come in the same order as the index's objects, duplicates included. A hash
    // starting with "bd" goes to bd/ followed by the full hash, both in the url and on disk.
    for (const auto& [name, object] : index.objects) {
      std::string prefix = object.hash.substr(0, 2);
      EXPECT_EQ(task->url, "https://resources.download.minecraft.net/" + prefix + "/" + object.hash) << name;
      EXPECT_EQ(task->dest, std::filesystem::path("/data/assets/objects") / prefix / object.hash);
      EXPECT_EQ(task->expected_sha1, object.hash);
      EXPECT_EQ(task->expected_size, object.size);
      EXPECT_FALSE(task->expected_sha256);
      ++task;
    }
  }
}

}  // namespace
}  // namespace orv::core::version
