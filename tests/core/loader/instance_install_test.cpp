/*
 * Takes an instance's loader choice through the whole install, against a loopback server that
 * plays the game's mirror, the loader metadata and the Maven. install makes the same call as a
 * launch does, so calling it twice shows what a later launch repeats. The tests judge the result
 * by the returned version, the files in the data directory, the requests the server logged and the
 * number of installer runs. Java can be taken away and given back to show which paths need it.
 */
#include "core/loader/instance_install.hpp"

#include "base/fs.hpp"
#include "core/loader/profile.hpp"
#include "core/loader/version_ids.hpp"
#include "core/runtime/runtime.hpp"
#include "support/error_of.hpp"
#include "support/game_mirror.hpp"
#include "support/java_runtime.hpp"
#include "support/loader_stand_ins.hpp"
#include "support/temp_dir.hpp"
#include "support/test_http_server.hpp"
#include "support/zip_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

namespace orv::core::loader {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;
using test::Reply;
using ::testing::StartsWith;
using version::VersionJson;

// Passed in place of the real platform, so the libraries chosen do not depend on the machine
// running the tests.
const platform::OsInfo kLinux{"linux", "x86_64", "64"};

class LoaderInstallTest : public test::DataDirTest {
 protected:
  LoaderInstallTest() {
    // Uses the real 1.20.1 version file but small made-up contents, so a full game install stays
    // quick.
    test::MirrorPlan plan{.version = json::parse(test::test_data("mojang/versions/1.20.1.json")),
                          .client_size = 4096,
                          .assets = test::asset_sizes(10, 16, 256, 3),
                          .max_library_size = 256};
    // The mirror is built on the server's address, so the links inside its files lead back to the
    // loopback server.
    mirror_ = test::build_mirror(server_.base_url(), plan);
    mirror_.serve_on(server_);
  }

  void SetUp() override {
    auto jdk = test::system_jdk();
    ASSERT_TRUE(jdk) << "no JDK on this machine (scripts/install-deps.sh installs one)";
    jdk_ = *jdk;
    give_java();
  }

  // Links the system's JDK into the data directory's java folder, where the install finds it.
  void give_java() {
    stdfs::create_directories(data_dir() / "java");
    stdfs::create_directory_symlink(jdk_, data_dir() / "java/system-jdk");
  }
  // Removes the link alone; the JDK behind it is untouched.
  void take_java() { stdfs::remove(data_dir() / "java/system-jdk"); }

  // The installer's path on the loopback Maven.
  std::string installer_path(const std::string& loader, const std::string& version) const {
    // Cuts the server's address off the URL and leaves the path the server is asked for. That
    // works because endpoints_ is set to the same origin.
    return forge_installer_url(endpoints_, loader, version).substr(server_.base_url().size());
  }
  // Serves, with its SHA-1, an installer that follows `plan`; without one, it writes
  // what a real one writes for the version.
  std::string serve_installer(const std::string& loader, const std::string& version,
                              std::optional<test::FakeInstallerPlan> given = std::nullopt) {
    // The default plan writes the files for the id that loader_version_id gives, so the launcher
    // finds them where it looks. A given plan is used as it stands, and when it lists no files the
    // installer writes no version.
    test::FakeInstallerPlan plan =
        given ? *given : test::FakeInstallerPlan{.files = writes(loader_version_id(loader, version, "1.20.1").value())};
    const std::string path = installer_path(loader, version);
    test::serve_maven_file(server_, path, test::fake_installer_jar(plan));
    return path;
  }
  std::map<std::string, std::string> writes(const std::string& id) const {
    return test::installed_loader_files(id, "1.20.1", server_.url("/maven/"));
  }

  // Installs share one data directory, so a second instance meets all that the first one left
  // there. The instance name changes only the folder under instances.
  VersionJson install(const std::string& instance, const std::string& loader,
                      std::optional<std::string> loader_version, const std::string& game = "1.20.1") {
    version::InstallServices services{http_, downloader_, endpoints_, kLinux};
    return rt_.block_on(install_loader_for_instance(data_dir(), data_dir() / "instances" / instance,
                                                    {game, loader, std::move(loader_version)}, services, locks_,
                                                    download::ProgressSender()));
  }
  // Gives the text of the error that install throws, with the same defaults for the game version.
  std::string install_error(const std::string& loader, std::optional<std::string> loader_version,
                            const std::string& game = "1.20.1") {
    return test::error_of([&] { install("Failing", loader, std::move(loader_version), game); });
  }

  // Runs of every fake installer so far.
  std::size_t runs() const {
    // The count covers all loaders and versions in a test and is never reset, so a test with
    // several installs compares it with an earlier count or a total.
    std::error_code ec;
    if (!stdfs::exists(data_dir() / "installer-runs.txt", ec)) return 0;
    const std::string text = fs::read_file(data_dir() / "installer-runs.txt");
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }

  // The order of these members matters, as they are set up from top to bottom: endpoints_ reads
  // the server's address and downloader_ takes http_, so both sources must stand above them.
  test::TestHttpServer server_;
  test::GameMirror mirror_;
  http::Endpoints endpoints_ = http::Endpoints{}.at_origin(server_.base_url());
  http::HttpClient http_;
  download::Downloader downloader_ = std::make_shared<download::DownloadManager>(http_);
  // One set of locks serves all installs of a test. Two launches at the same time can wait for
  // each other only if they are given the same locks.
  LoaderInstallLocks locks_;
  stdfs::path jdk_;
  // Declared last and so destroyed first, while the server, the client and the locks that its
  // tasks use still exist.
  runtime::Runtime rt_{{.workers = 4, .blocking_threads = 16}};
};

// Compares the full name with its version, so another version of the same library does not count.
bool has_library(const VersionJson& v, const std::string& name) {
  return std::any_of(v.libraries.begin(), v.libraries.end(), [&](const auto& lib) { return lib.name == name; });
}

// Both loaders run their installer on the first launch alone. Later the NeoForge one asks for
// nothing more, while the Forge one still asks for the published SHA-1 but does not fetch the jar
// again.
TEST_F(LoaderInstallTest, ModernInstallersRunOnceAndLaterLaunchesOnlyConfirmTheForgeOne) {
  struct Case {
    std::string loader;
    std::string version;
    std::string id;
    std::size_t checks_later;  // requests for the published SHA-1 on the next launch
  };
  const std::vector<Case> cases = {
      {"neoforge", "20.4.80", "neoforge-20.4.80", 0},
      {"forge", "1.20.1-47.2.0", "1.20.1-forge-47.2.0", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loader);
    // Runs add up over the cases, so each case counts from here.
    const std::size_t before = runs();
    const std::string path = serve_installer(c.loader, c.version);
    // Clears the requests of the step before, so the counts below belong to this launch.
    server_.clear_log();
    const VersionJson v = install("First", c.loader, c.version);
    EXPECT_EQ(v.id, c.id);
    EXPECT_EQ(v.main_class, test::kTinyLoaderMainClass);
    // The installer's file inherits from the game version: merged on loading.
    EXPECT_TRUE(has_library(v, test::kTinyLoaderLibrary));
    // This library comes from the game's own version file, the one above from the loader's;
    // finding both shows that the two were merged.
    EXPECT_TRUE(has_library(v, "com.mojang:brigadier:1.1.8"));
    // The plain game installed beside it gives the client download to compare with. It asks for no
    // installer, so the counts below still hold.
    EXPECT_EQ(v.downloads.client, install("Plain", "vanilla", std::nullopt).downloads.client);
    EXPECT_EQ(runs(), before + 1);
    EXPECT_EQ(server_.count(path), 1u);
    EXPECT_EQ(server_.count(path + ".sha1"), 1u);
    // The jar stays in tmp after the run, byte for byte as served. The comparison relies on the
    // helper giving equal bytes for equal plans.
    EXPECT_EQ(fs::read_file(data_dir() / "tmp" / forge_installer_name(c.loader, c.version)),
              test::fake_installer_jar({.files = writes(c.id)}));

    // The next launch needs no Java: the installer does not run again.
    take_java();
    server_.clear_log();
    // Another instance gets an equal version, since the loader is installed in the data directory
    // and not in the instance.
    EXPECT_EQ(install("Second", c.loader, c.version), v);
    EXPECT_EQ(runs(), before + 1);
    EXPECT_EQ(server_.count(path), 0u);
    EXPECT_EQ(server_.count(path + ".sha1"), c.checks_later);
    // The next case starts with a first launch, which needs Java again.
    give_java();
  }
}

// An old Forge installer carries the version file inside its install_profile.json, under
// versionInfo, so the launcher can unpack it without running anything.
TEST_F(LoaderInstallTest, AnOldForgeIsInstalledWithoutItsInstallerOrJavaOnEveryLaunch) {
  const std::string version = "1.20.1-1.0.0";
  const std::string id = loader_version_id("forge", version, "1.20.1").value();
  // The id in the profile differs from the one the launcher works out for this version. The checks
  // on v.id and on the written file show that the launcher's own id wins.
  const json info = {{"id", "old-forge"},
                     {"inheritsFrom", "1.20.1"},
                     {"mainClass", "net.minecraft.launchwrapper.Launch"},
                     {"libraries", json::array({{{"name", "net.minecraftforge:forge:" + version}}})}};
  // filePath names the jar inside the archive and path says where it belongs. With version
  // 1.20.1-1.0.0 it goes to
  // libraries/net/minecraftforge/forge/1.20.1-1.0.0/forge-1.20.1-1.0.0.jar.
  const json profile = {{"install", {{"path", "net.minecraftforge:forge:" + version}, {"filePath", "forge.jar"}}},
                        {"versionInfo", info}};
  const std::string path = installer_path("forge", version);
  test::serve_maven_file(server_, path, test::make_zip({{"install_profile.json", profile.dump()}, {"forge.jar", "forge"}}));
  take_java();

  const VersionJson v = install("Old", "forge", version);
  EXPECT_EQ(v.id, id);
  EXPECT_EQ(v.main_class, "net.minecraft.launchwrapper.Launch");
  EXPECT_TRUE(has_library(v, "com.mojang:brigadier:1.1.8"));
  EXPECT_EQ(fs::read_file(data_dir() / "libraries/net/minecraftforge/forge" / version / ("forge-" + version + ".jar")),
            "forge");
  EXPECT_EQ(runs(), 0u);
  // The profiles file is made for installers that run, so its absence shows that this path never
  // prepared a run.
  EXPECT_FALSE(stdfs::exists(data_dir() / "launcher_profiles.json"));

  // The next launch confirms the installer and writes the version file again.
  const stdfs::path file = data_dir() / "versions" / id / (id + ".json");
  // An empty object is valid JSON but has no id or main class. The launch below can equal the
  // first one only if the file is written anew and not read as it stands.
  fs::write_atomic(file, "{}");
  server_.clear_log();
  EXPECT_EQ(install("Old", "forge", version), v);
  // The installer already on disk is used again; only its published digest is asked for.
  EXPECT_EQ(server_.count(path), 0u);
  EXPECT_EQ(server_.count(path + ".sha1"), 1u);
  EXPECT_EQ(json::parse(fs::read_file(file))["id"], id);
}

TEST_F(LoaderInstallTest, ATamperedBrokenOrUnconfirmedInstallerIsNeverRun) {
  const std::string failed = "Failed to install NeoForge: Download failed: Failed to download NeoForge installer";
  const std::string path = installer_path("neoforge", "1");
  const std::string jar = test::fake_installer_jar({.files = writes("neoforge-1")});
  const stdfs::path in_tmp = data_dir() / "tmp/neoforge-1-installer.jar";

  // The bytes do not have the SHA-1 the Maven publishes.
  server_.on(path, Reply::bytes(jar));
  // The digest is well formed but belongs to other bytes, so the comparison fails after the
  // download.
  server_.on(path + ".sha1", Reply::text(test::sha1_hex("other bytes")));
  EXPECT_EQ(install_error("neoforge", "1"), failed);
  // The refused bytes must not stay under the final name, where a later launch would look for the
  // installer.
  EXPECT_FALSE(stdfs::exists(in_tmp));

  // No SHA-1 is published: the installer is not even fetched.
  server_.on(path + ".sha1", Reply::status_only(404));
  // The download above did ask for the jar, so the log is cleared before counting that this
  // attempt does not.
  server_.clear_log();
  EXPECT_EQ(install_error("neoforge", "1"), failed);
  EXPECT_EQ(server_.count(path), 0u);
  // An answer that is no digest is treated like a missing one and ends in the same error.
  server_.on(path + ".sha1", Reply::text("not a digest"));
  EXPECT_EQ(install_error("neoforge", "1"), failed);

  // Bytes that match their SHA-1 but are no zip archive.
  test::serve_maven_file(server_, path, "#!/bin/sh\necho not a jar\n");
  // The digest matches this time, so the check of the archive itself is what stops the shell
  // script.
  EXPECT_THAT(install_error("neoforge", "1"),
              StartsWith("Failed to install NeoForge: Download failed: NeoForge installer is not a zip archive: "
                         "invalid Zip archive: "));
  EXPECT_EQ(runs(), 0u);

  // A damaged copy left in tmp is fetched again before it runs.
  fs::write_atomic(in_tmp, jar.substr(0, jar.size() / 2));
  test::serve_maven_file(server_, path, jar);
  EXPECT_EQ(install("Good", "neoforge", "1").id, "neoforge-1");
  EXPECT_EQ(fs::read_file(in_tmp), jar);
  EXPECT_EQ(runs(), 1u);
}

TEST_F(LoaderInstallTest, TwoLaunchesOfOneLoaderVersionRunItsInstallerOnce) {
  // Half a second in the installer gives the second launch time to arrive while the first still
  // runs.
  const std::string path = serve_installer("neoforge", "2", test::FakeInstallerPlan{.sleep_ms = 500, .files = writes("neoforge-2")});
  auto first = std::async(std::launch::async, [&] { return install("A", "neoforge", "2"); });
  // Another instance but the same loader version, so both launches need the same files.
  auto second = std::async(std::launch::async, [&] { return install("B", "neoforge", "2"); });
  // get passes on whatever the install threw, so a failure in either thread fails the test.
  EXPECT_EQ(first.get().id, "neoforge-2");
  EXPECT_EQ(second.get().id, "neoforge-2");
  EXPECT_EQ(runs(), 1u);
  EXPECT_EQ(server_.count(path), 1u);
  // No entry is left once both are done, so the locks do not pile up with each version installed.
  EXPECT_EQ(locks_.held(), 0u);
}

TEST_F(LoaderInstallTest, OtherLoaderNamesInstallThePlainGame) {
  // Loader names are matched exactly, with their case: "Fabric" and "NeoForge" are unknown here
  // and are treated like "vanilla" or an empty name. The loader version passed along is then
  // ignored.
  for (const std::string loader : {"vanilla", "Fabric", "NeoForge", ""}) {
    SCOPED_TRACE(loader);
    server_.clear_log();
    const VersionJson v = install("Plain", loader, "0.15.11");
    EXPECT_EQ(v.id, "1.20.1");
    EXPECT_EQ(v.main_class, "net.minecraft.client.main.Main");
    const auto requests = server_.requests();
    // /v2/ belongs to Fabric's metadata service and /releases/ to NeoForge's Maven; a plain
    // install has no business with either.
    EXPECT_TRUE(std::none_of(requests.begin(), requests.end(), [](const auto& r) {
      return r.path.starts_with("/v2/") || r.path.starts_with("/releases/");
    }));
  }
}

TEST_F(LoaderInstallTest, EachFailureHasItsText) {
  // Refused before anything is fetched.
  struct Refused {
    std::string loader;
    std::optional<std::string> version;
    std::string game;
    std::string error;
  };
  // An empty loader version counts as none. Both the loader version and the game version end up in
  // paths and URLs, so a separator, a colon or ".." is refused. For a plain game the text names
  // the game version, which gives the odd "Failed to install .." in the last case.
  const std::vector<Refused> refused = {
      {"fabric", std::nullopt, "1.20.1", "fabric instance has no loader_version set"},
      {"neoforge", "", "1.20.1", "neoforge instance has no loader_version set"},
      {"forge", "../x", "1.20.1", "Failed to install Forge: Download failed: loader version is not a plain name: ../x"},
      {"quilt", "0.26.0", "1.20.1:x", "Failed to install Quilt: Download failed: game version is not a plain name: 1.20.1:x"},
      {"neoforge", "1", "a/b", "Failed to install NeoForge: Download failed: game version is not a plain name: a/b"},
      {"vanilla", std::nullopt, "..", "Failed to install ..: Download failed: game version is not a plain name: .."},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.error);
    server_.clear_log();
    EXPECT_EQ(install_error(r.loader, r.version, r.game), r.error);
    // The names are checked before the game itself is installed, so not one request goes out.
    EXPECT_TRUE(server_.requests().empty());
  }

  // No Java runtime for an installer that must run.
  serve_installer("neoforge", "3");
  serve_installer("forge", "1.20.1-47.0.0");
  take_java();
  // The installer has been served and would pass its checks, so the missing Java is what ends the
  // install.
  EXPECT_EQ(install_error("neoforge", "3"), "Failed to install NeoForge: Java not found: No Java found for NeoForge installer");
  EXPECT_EQ(install_error("forge", "1.20.1-47.0.0"), "Failed to install Forge: Java not found: No Java found for Forge installer");
  give_java();

  // The installer's own failures, and one that writes nothing.
  serve_installer("neoforge", "4",
                  test::FakeInstallerPlan{.exit_code = 1, .stdout_lines = {"working"}, .stderr_lines = {"boom"}});
  // The text quotes "boom" from standard error and not "working" from standard output.
  EXPECT_EQ(install_error("neoforge", "4"),
            "Failed to install NeoForge: Launch error: Installer fehlgeschlagen: exit code 1 \u2014 boom");
  // This installer exits with 0 but writes no version file. Success is judged by the file, so the
  // loader's version id is reported as not found.
  serve_installer("neoforge", "5", test::FakeInstallerPlan{.stdout_lines = {"done, honestly"}});
  EXPECT_EQ(install_error("neoforge", "5"), "Failed to install NeoForge: Version not found: neoforge-5");
  server_.on(installer_path("forge", "1.20.1-47.0.1"), Reply::status_only(404));
  // The digest is there and just the jar is missing, unlike the case where no digest is published.
  server_.on(installer_path("forge", "1.20.1-47.0.1") + ".sha1", Reply::text(test::sha1_hex("x")));
  EXPECT_EQ(install_error("forge", "1.20.1-47.0.1"),
            "Failed to install Forge: Download failed: Failed to download Forge installer");

  // Fabric and Quilt carry their profile install's texts.
  const std::string fabric = loader_profile_url(endpoints_.fabric_meta, "1.20.1", "0.15.11");
  // The profile itself is good, but its library links lead to /nowhere/, where the server has
  // nothing, so the count in the text is 1.
  json profile = test::tiny_loader_profile("fabric-loader-0.15.11-1.20.1", "1.20.1", server_.url("/nowhere/"));
  server_.on(fabric.substr(server_.base_url().size()), Reply::json(profile.dump()));
  EXPECT_EQ(install_error("fabric", "0.15.11"), "Failed to install Fabric: Download failed: 1 loader lib(s) failed to download");
  const std::string quilt = loader_profile_url(endpoints_.quilt_meta, "1.20.1", "0.26.0");
  server_.on(quilt.substr(server_.base_url().size()), Reply::status_only(500));
  EXPECT_THAT(install_error("quilt", "0.26.0"),
              StartsWith("Failed to install Quilt: Download failed: loader profile: HTTP status server error (500"));

  // The game version's own install.
  stdfs::remove(data_dir() / "versions/1.20.1/1.20.1.jar");
  server_.on(mirror_.client_path, Reply::status_only(404));
  EXPECT_EQ(install_error("vanilla", std::nullopt), "Failed to install 1.20.1: Download failed: 1 file(s) failed to download");
  // The game is installed before the loader: the same missing client file ends this install too,
  // although Java is back and the installer is served.
  EXPECT_EQ(install_error("neoforge", "3"), "Failed to install NeoForge: Download failed: 1 file(s) failed to download");
  // Only versions 4 and 5 got as far as running their installer; the other steps ended before
  // that.
  EXPECT_EQ(runs(), 2u);
}

}  // namespace
}  // namespace orv::core::loader
