/*
 * Runs old-style Forge installs against installer zips made in memory and a loopback HTTP server,
 * then judges them by the files left on disk, the server's request log and the captured log lines.
 * The fixture writes the game version's file first, because an install completes the Forge version
 * from it. profile() builds a library list in which the entries take different download routes and
 * fills bodies_ as it goes, so it has to run before serve_libraries(), which looks the bodies up.
 * Two further tests cover telling old installers from modern ones and the error texts, and the
 * last checks how the Maven's domain is cut out of its address.
 */
#include "core/loader/legacy_forge.hpp"

#include "base/fs.hpp"
#include "core/runtime/runtime.hpp"
#include "core/version/inherit.hpp"
#include "support/error_of.hpp"
#include "support/game_mirror.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_http_server.hpp"
#include "support/zip_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orv::core::loader {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;
using test::Reply;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const platform::OsInfo kLinux{"linux", "x86_64", "64"};
const std::string kForgeId = "1.7.10-Forge10.13.4.1614-1.7.10";
const std::string kForgeCoordinate = "net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10";
// Maven layout of the coordinate above: the dots of the group become slashes, then come the
// artifact, the version and artifact-version.jar. Only the colons part the fields, so the dashes
// inside the version stay.
const std::string kForgePath =
    "net/minecraftforge/forge/1.7.10-10.13.4.1614-1.7.10/forge-1.7.10-10.13.4.1614-1.7.10.jar";
// The archive entry ends in "-universal", the installed file does not: an install copies this
// entry to kForgePath under the other name.
const std::string kBundled = "forge-1.7.10-10.13.4.1614-1.7.10-universal.jar";
const std::string kLaunchwrapperPath = "net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar";

std::string installer_zip(const json& profile, const std::string& bundled = "the forge library") {
  return test::make_zip({{"install_profile.json", profile.dump()}, {kBundled, bundled}});
}

class LegacyForgeTest : public test::DataDirTest {
 protected:
  // Runs before each test body, so a test that needs another game version file has to overwrite
  // this one.
  LegacyForgeTest() {
    // The Forge Maven under another host name of the loopback server, so that the
    // fallback can tell its addresses apart.
    endpoints_.forge_maven = "http://localhost:" + std::to_string(server_.port()) + "/forge-maven";
    endpoints_.minecraft_libraries = server_.url("/game-libraries/");
    game_ = json::parse(test::test_data("mojang/versions/1.20.1.json"));
    dir_.write("versions/1.20.1/1.20.1.json", game_.dump());
  }

  // A library with made bytes (kept in bodies_ by path) and a whole artifact entry
  // whose address is `url`.
  json artifact_library(const std::string& name, const std::string& rel, const std::string& url) {
    // The hash of the name picks the bytes, so building the same library twice within one run
    // gives the same body, and a second profile() call does not upset what is already served.
    const std::string body = test::made_bytes(std::hash<std::string>{}(name), 200);
    bodies_[rel] = body;
    // Digest and size are taken from the very body that is served, so a complete download passes
    // the check and a shortened file on disk fails it.
    json artifact = {{"path", rel}, {"sha1", test::sha1_hex(body)}, {"size", body.size()}, {"url", url}};
    return {{"name", name}, {"downloads", {{"artifact", artifact}}}};
  }

  // The request log is keyed by path without the host, so this prefix is what tells a fallback
  // request from one to the listed address.
  std::string forge_maven_path(const std::string& rel) const { return "/forge-maven/" + rel; }

  // The old profile, its members out of order; libraries of every kind.
  json profile() {
    // Order matters: the main test reads the launchwrapper entry back as element 2. Addresses
    // under /never/ mark entries that must not cause a request there.
    json libraries = json::array();
    // The Forge library itself, with and without a classifier: taken from the archive.
    libraries.push_back({{"name", kForgeCoordinate}, {"url", server_.url("/never/")}});
    libraries.push_back({{"name", kForgeCoordinate + ":universal"}, {"url", server_.url("/never/")}});
    // Listed as 1.9, but the install is expected to write and fetch 1.12 from the game's library
    // address instead, so this address stays unused.
    libraries.push_back({{"name", "net.minecraft:launchwrapper:1.9"}, {"url", server_.url("/never/")}});
    // An empty artifact address: the library's own base.
    json own = artifact_library("org.own:base:1", "org/own/base/1/base-1.jar", "");
    // With the artifact's own address empty, the path is appended to this base: the request goes
    // to /own/org/own/base/1/base-1.jar.
    own["url"] = server_.url("/own/");
    libraries.push_back(own);
    // With a digest, and a truncated copy already on disk.
    libraries.push_back(
        artifact_library("org.known:digest:2", "org/known/digest/2/digest-2.jar", server_.url("/known/digest-2.jar")));
    // Missing where it is listed, found on the Forge Maven.
    libraries.push_back({{"name", "org.moved:lib:3"}, {"url", server_.url("/gone/")}});
    // Missing everywhere.
    libraries.push_back({{"name", "org.lost:lib:4"}, {"url", server_.url("/gone/")}});
    // Missing on the Forge Maven's own domain: not asked again.
    libraries.push_back({{"name", "org.forge:own:5"}, {"url", endpoints_.forge_maven + "/elsewhere/"}});
    // Without a digest and already there: taken as it is.
    libraries.push_back({{"name", "org.present:lib:6"}, {"url", server_.url("/never/")}});
    // A name that is no library file.
    libraries.push_back({{"name", "org.bad:..:1"}, {"url", server_.url("/never/")}});

    // The id here differs from kForgeId on purpose of the check: the id handed to the install must
    // replace it. There is no assetIndex or downloads member, so both have to come from the game
    // version.
    json info = {{"mainClass", "net.minecraft.launchwrapper.Launch"},
                 {"minecraftArguments", "--tweakClass cpw.mods.fml.common.launcher.FMLTweaker"},
                 {"libraries", libraries},
                 {"inheritsFrom", "1.20.1"},
                 {"id", "1.7.10-Forge10.13.4.1614"},
                 {"type", "release"}};
    // "path" is the coordinate that decides where the Forge library is put, "filePath" the archive
    // entry its bytes come from.
    return {{"versionInfo", info},
            {"install", {{"profileName", "Forge"}, {"path", kForgeCoordinate}, {"filePath", kBundled}}}};
  }

  // Needs profile() to have run, otherwise bodies_.at throws. Paths not registered here, such as
  // those under /gone/, are the ones meant to fail.
  void serve_libraries() {
    server_.on("/game-libraries/" + kLaunchwrapperPath, Reply::bytes("launchwrapper 1.12"));
    server_.on("/own/org/own/base/1/base-1.jar", Reply::bytes(bodies_.at("org/own/base/1/base-1.jar")));
    server_.on("/known/digest-2.jar", Reply::bytes(bodies_.at("org/known/digest/2/digest-2.jar")));
    server_.on(forge_maven_path("org/moved/lib/3/lib-3.jar"), Reply::bytes("moved"));
  }

  // The file name is fixed, so a test holds one such installer at a time.
  stdfs::path installer(const json& profile, const std::string& bundled = "the forge library") {
    return scratch_.write("forge-installer.jar", installer_zip(profile, bundled));
  }

  // block_on returns only when the task is done, so the local services object outlives the work
  // that uses it. A failure of the task comes out of this call as an exception, which
  // install_error turns into text.
  version::VersionJson install(const stdfs::path& jar, const std::string& game = "1.20.1") {
    version::InstallServices services{http_, downloader_, endpoints_, kLinux};
    return rt_.block_on(install_legacy_forge(jar, data_dir(), game, kForgeId, services, download::ProgressSender()));
  }
  std::string install_error(const stdfs::path& jar, const std::string& game = "1.20.1") {
    return test::error_of([&] { install(jar, game); });
  }

  std::string library(const std::string& rel) const { return fs::read_file(data_dir() / "libraries" / rel); }

  // Members are built in this order and later ones use earlier ones: endpoints_ needs the running
  // server's address and downloader_ needs http_. Destruction goes the other way, so the runtime
  // ends before the client and the server do.
  test::TestHttpServer server_;
  test::TempDir scratch_{"orvikan-legacy-forge"};
  http::Endpoints endpoints_ = http::Endpoints{}.at_origin(server_.base_url());
  http::HttpClient http_;
  download::Downloader downloader_ = std::make_shared<download::DownloadManager>(http_);
  runtime::Runtime rt_{{.workers = 2, .blocking_threads = 8}};
  json game_;
  std::map<std::string, std::string> bodies_;
};

TEST_F(LegacyForgeTest, InstallsFromTheArchiveWithTheForgeMavenAsFallback) {
  const auto jar = installer(profile());
  serve_libraries();
  const std::string known = bodies_.at("org/known/digest/2/digest-2.jar");
  // Only the first 50 bytes are on disk, so size and digest do not match and the file must be
  // fetched again.
  dir_.write("libraries/org/known/digest/2/digest-2.jar", known.substr(0, 50));
  // No digest is listed for this one, so nothing contradicts the made-up content and it must
  // survive.
  dir_.write("libraries/org/present/lib/6/lib-6.jar", "kept");

  test::LogCapture logs;
  const version::VersionJson v = install(jar);
  EXPECT_EQ(v.id, kForgeId);
  EXPECT_EQ(v.main_class, "net.minecraft.launchwrapper.Launch");
  EXPECT_EQ(v.asset_index, version::load_version_json(data_dir(), "1.20.1").asset_index);

  // The file: keys sorted at every level, the id set, completed from the game version.
  const std::string text = fs::read_file(data_dir() / "versions" / kForgeId / (kForgeId + ".json"));
  const json written = json::parse(text);
  EXPECT_EQ(written["id"], kForgeId);
  EXPECT_EQ(written["assetIndex"], game_["assetIndex"]);
  EXPECT_EQ(written["downloads"], game_["downloads"]);
  // The search text is a newline, two spaces and the quoted key, which fits top-level members
  // only, as nested ones are indented further. The first match lies at offset 1, right after the
  // opening brace, and so passes the comparison with 0.
  std::size_t at = 0;
  for (const char* key : {"\"assetIndex\"", "\"downloads\"", "\"id\"", "\"inheritsFrom\"", "\"libraries\"",
                          "\"mainClass\"", "\"minecraftArguments\"", "\"type\""}) {
    const std::size_t found = text.find(std::string("\n  ") + key);
    // Has to stop the test: npos is the largest value and would pass the order check below.
    ASSERT_NE(found, std::string::npos) << key;
    EXPECT_GT(found, at) << key;
    at = found;
  }
  EXPECT_LT(text.find("\"name\": \"net.minecraft:launchwrapper:1.12\""), text.find("\"url\": \"" + server_.url("/game-libraries/")));
  // Element 2 because the two Forge entries come first. Both the version and the address differ
  // from what the profile listed.
  EXPECT_EQ(written["libraries"][2], json({{"name", "net.minecraft:launchwrapper:1.12"},
                                           {"url", server_.url("/game-libraries/")}}));

  // The Forge library out of the archive, never fetched; the others from where they are
  // listed, then from the Forge Maven.
  EXPECT_EQ(library(kForgePath), "the forge library");
  EXPECT_EQ(server_.count("/never/" + kForgePath), 0u);
  EXPECT_EQ(library(kLaunchwrapperPath), "launchwrapper 1.12");
  EXPECT_EQ(library("org/own/base/1/base-1.jar"), bodies_.at("org/own/base/1/base-1.jar"));
  EXPECT_EQ(library("org/known/digest/2/digest-2.jar"), known);
  EXPECT_EQ(library("org/moved/lib/3/lib-3.jar"), "moved");
  EXPECT_EQ(library("org/present/lib/6/lib-6.jar"), "kept");
  EXPECT_EQ(server_.count(forge_maven_path("org/moved/lib/3/lib-3.jar")), 1u);
  // Asked once at its listed address and once here, then given up; the install as a whole still
  // succeeds.
  EXPECT_EQ(server_.count(forge_maven_path("org/lost/lib/4/lib-4.jar")), 1u);
  EXPECT_EQ(server_.count("/forge-maven/elsewhere/org/forge/own/5/own-5.jar"), 1u);
  // The listed address is already on the Maven's domain, so its failure must not lead to a second
  // request under the Maven's base.
  EXPECT_EQ(server_.count(forge_maven_path("org/forge/own/5/own-5.jar")), 0u);
  // Covers the libraries that have no count of their own above: launchwrapper 1.9, the one already
  // present and the one with the unusable name.
  for (const auto& r : server_.requests()) EXPECT_THAT(r.path, ::testing::Not(StartsWith("/never/")));
  // The count is 1, for org.lost:lib:4. org.forge:own:5 failed as well, but failures on the
  // Maven's own domain are left out, and org.moved:lib:3 was saved by the fallback.
  EXPECT_TRUE(logs.contains("Old Forge install: 1 library download(s) still failed after Forge Maven fallback"));

  // Again: the version file rewritten, the Forge library and the verified files kept.
  dir_.write("libraries/" + kForgePath, "changed by hand");
  // Counts start from zero again, so those below belong to the second install alone.
  server_.clear_log();
  EXPECT_EQ(install(jar), v);
  // An existing Forge library is not overwritten from the archive, whatever its content.
  EXPECT_EQ(library(kForgePath), "changed by hand");
  EXPECT_EQ(server_.count("/known/digest-2.jar"), 0u);
  EXPECT_EQ(server_.count("/game-libraries/" + kLaunchwrapperPath), 0u);
  // Still not on disk after the first run, so it is tried again: one fallback request in the
  // cleared log.
  EXPECT_EQ(server_.count(forge_maven_path("org/lost/lib/4/lib-4.jar")), 1u);
}

TEST_F(LegacyForgeTest, FailuresOfTheMavenDomainAloneGiveNoWarning) {
  json p = profile();
  json only = json::array();
  only.push_back({{"name", "org.forge:own:5"}, {"url", endpoints_.forge_maven + "/elsewhere/"}});
  p["versionInfo"]["libraries"] = only;
  p["versionInfo"].erase("inheritsFrom");
  p["versionInfo"]["assetIndex"] = {{"id", "legacy"}, {"sha1", test::sha1_hex("x")}, {"size", 1}, {"url", "u"}, {"totalSize", 1}};
  // Replaces the fixture's file with one that has neither assetIndex nor downloads, so neither can
  // be taken over from the game version.
  dir_.write("versions/1.20.1/1.20.1.json", json({{"id", "1.20.1"}, {"mainClass", "M"}, {"type", "release"}}).dump());

  test::LogCapture logs;
  const version::VersionJson v = install(installer(p));
  EXPECT_EQ(v.id, kForgeId);
  EXPECT_FALSE(logs.contains("Old Forge install"));
  // Its own index kept; a game version without downloads gives an empty client entry.
  const json written = json::parse(fs::read_file(data_dir() / "versions" / kForgeId / (kForgeId + ".json")));
  EXPECT_EQ(written["assetIndex"]["id"], "legacy");
  EXPECT_EQ(written["downloads"], json({{"client", {{"sha1", ""}, {"size", 0}, {"url", ""}}}}));
}

TEST_F(LegacyForgeTest, TellsOldInstallersFromModernOnes) {
  struct Case {
    std::string name;
    std::string bytes;
    bool legacy;
  };
  // An old installer needs a readable zip whose install_profile.json is valid UTF-8 and holds the
  // quoted key "versionInfo". The false cases each break one of these: the key sits in another
  // entry, lacks its quotes, or is not in a zip at all.
  const std::vector<Case> cases = {
      {"old", installer_zip(profile()), true},
      {"modern", test::make_zip({{"install_profile.json", R"({"spec":1,"version":"1.20.1-forge-47.2.0"})"}}), false},
      {"no profile", test::make_zip({{"other.json", R"({"versionInfo":{}})"}}), false},
      {"not UTF-8", test::make_zip({{"install_profile.json", "{\"versionInfo\": \"\xff\"}"}}), false},
      {"unquoted", test::make_zip({{"install_profile.json", "versionInfo"}}), false},
      {"no zip", "versionInfo \"versionInfo\"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_legacy_forge_installer(scratch_.write(c.name, c.bytes)), c.legacy) << c.name;
  // A file that cannot be opened answers false instead of throwing.
  EXPECT_FALSE(is_legacy_forge_installer(scratch_ / "missing.jar"));
}

TEST_F(LegacyForgeTest, EachFailureHasItsText) {
  const json install = {{"path", kForgeCoordinate}, {"filePath", kBundled}};
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;
  };
  // Several cases have more than one thing wrong, and the expected text fixes which is reported:
  // install, then path, filePath, versionInfo, the coordinate and last the bundled jar. "no path",
  // for instance, also has a number as filePath, yet the path is named.
  const std::vector<Case> cases = {
      {"no zip", "plain text", "Download failed: read installer zip: "},
      {"no profile", test::make_zip({{"other", ""}}), "Download failed: install_profile.json: "},
      {"bad json", test::make_zip({{"install_profile.json", "{\"install\":"}}), "JSON error: "},
      {"no install", test::make_zip({{"install_profile.json", R"({"versionInfo":{}})"}}),
       "Download failed: install_profile.json missing 'install' object"},
      // "install" and its members are looked at before "versionInfo".
      {"no filePath", test::make_zip({{"install_profile.json", R"({"install":{"path":"a:b:c"}})"}}),
       "Download failed: missing install.filePath"},
      {"no path", test::make_zip({{"install_profile.json", R"({"install":{"filePath":7}})"}}),
       "Download failed: missing install.path"},
      {"no versionInfo", test::make_zip({{"install_profile.json", json({{"install", install}}).dump()}}),
       "Download failed: install_profile.json missing 'versionInfo'"},
      {"bad coordinate",
       test::make_zip({{"install_profile.json",
                        json({{"install", {{"path", "net..x:forge:1"}, {"filePath", kBundled}}}, {"versionInfo", {}}}).dump()}}),
       "Download failed: invalid maven coordinate: net..x:forge:1"},
      {"no bundled jar",
       test::make_zip({{"install_profile.json", json({{"install", install}, {"versionInfo", {}}}).dump()}}),
       "Download failed: bundled JAR '" + kBundled + "' not in installer: "},
  };
  // Only the start is compared, as some texts go on with details from elsewhere. No failed install
  // may leave a version directory behind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(install_error(scratch_.write(c.name, c.bytes)), StartsWith(c.error));
    EXPECT_FALSE(stdfs::exists(data_dir() / "versions" / kForgeId));
  }
  EXPECT_THAT(install_error(scratch_ / "missing.jar"), StartsWith("Download failed: open installer: No such file"));

  // The game version's file must be there and be JSON.
  const auto jar = installer(profile());
  EXPECT_EQ(install_error(jar, "1.6.4"), "Version not found: 1.6.4");
  dir_.write("versions/1.20.1/1.20.1.json", "{");
  EXPECT_THAT(install_error(jar), StartsWith("JSON error: "));
}

TEST(ForgeMavenDomain, IsTheHostWithoutItsFirstLabel) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://maven.minecraftforge.net", "minecraftforge.net"},
      {"https://files.maven.minecraftforge.net:8443/releases", "maven.minecraftforge.net"},
      {"http://localhost:8080/forge", "localhost"},
      {"http://example.net", "example.net"},
      {"http://127.0.0.1:9000", "127.0.0.1"},
      {"http://[::1]:9000/x", "[::1]"},
  };
  for (const auto& [base, domain] : cases) EXPECT_EQ(forge_maven_domain(base), domain) << base;
}

}  // namespace
}  // namespace orv::core::loader
