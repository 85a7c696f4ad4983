/*
 * Installs mod loader profiles end to end against one local HTTP server that plays the game
 * mirror, the loader meta service and the Maven repository at once. A test first registers a
 * profile and its library files on the server, then runs the install and compares the returned
 * version, the files under the data folder and the server's request log. Since routes and log live
 * as long as the fixture, the order of registering, installing and clearing matters within a test.
 * The last test needs no server and checks the coordinate, download task and merge rules directly.
 */
#include "core/loader/profile.hpp"

#include "base/fs.hpp"
#include "core/loader/version_ids.hpp"
#include "core/runtime/runtime.hpp"
#include "core/version/inherit.hpp"
#include "core/version/maven.hpp"
#include "core/version/version_io.hpp"
#include "support/error_of.hpp"
#include "support/game_mirror.hpp"
#include "support/temp_dir.hpp"
#include "support/test_http_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace orv::core::loader {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;
using test::Reply;
using version::Library;
using version::VersionJson;

const platform::OsInfo kLinux{"linux", "x86_64", "64"};

// A loader library served by the test's Maven repository.
struct MavenLib {
  std::string name;
  // False leaves the sha1 key out of the profile entry while the size stays, so a repeated install
  // has no hash to check the file on disk against.
  bool with_sha1 = true;
};

// Member order matters here: the constructor body needs server_ for its address, and downloader_
// is built from http_, which must therefore be declared first. rt_ comes last, so it is destroyed
// first, while the client and the server still exist.
class LoaderProfileTest : public test::DataDirTest {
 protected:
  LoaderProfileTest() {
    test::MirrorPlan plan{.version = json::parse(test::test_data("mojang/versions/1.20.1.json")),
                          .client_size = 4096,
                          .assets = test::asset_sizes(20, 16, 256, 3),
                          .max_library_size = 256};
    // Two libraries are added to the real version document: asm 9.3 shares group and artifact with
    // the loaders' asm 9.6 and so has to be replaced, while nocolon has no group at all and must
    // survive the merge untouched.
    plan.edit_version = [](json& v) {
      v["libraries"].push_back({{"name", "org.ow2.asm:asm:9.3"}});
      v["libraries"].push_back({{"name", "nocolon"}});
    };
    mirror_ = test::build_mirror(server_.base_url(), plan);
    mirror_.serve_on(server_);
  }

  // The profile a meta service answers, its libraries in the test's repository; each
  // library's file is served with made bytes.
  json profile(const std::string& id, const std::vector<MavenLib>& libs) {
    json libraries = json::array();
    for (const auto& lib : libs) {
      json entry = {{"name", lib.name}, {"url", server_.url("/maven/")}};
      // A coordinate that checked_maven_path refuses still enters the profile, but without hash,
      // size or a route on the server. The install has to drop it by itself, and a request for it
      // would show up in the log.
      if (auto path = checked_maven_path(lib.name)) {
        // The seed comes from the name, so different libraries get different bytes and a file
        // stored under the wrong path is noticed. Each body is 300 bytes long, the number that
        // returns in the range request of a repeated install.
        std::string body = test::made_bytes(std::hash<std::string>{}(lib.name), 300);
        if (lib.with_sha1) entry["sha1"] = test::sha1_hex(body);
        entry["size"] = body.size();
        server_.on("/maven/" + *path, Reply::bytes(body));
        served_[lib.name] = std::move(body);
      }
      libraries.push_back(std::move(entry));
    }
    // The jvm argument is here so that a merge that took over the profile's arguments would make
    // the comparison with the base fail.
    return {{"id", id}, {"inheritsFrom", "1.20.1"}, {"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
            {"arguments", {{"jvm", {"-DFabricMcEmu= net.minecraft.client.main.Main "}}, {"game", json::array()}}},
            {"libraries", std::move(libraries)}};
  }

  VersionJson install(const std::string& profile_url) {
    version::InstallServices services{http_, downloader_, http::Endpoints{}.at_origin(server_.base_url()), kLinux};
    return rt_.block_on(install_loader_profile(data_dir(), data_dir() / "instances/Fab", "1.20.1", profile_url,
                                               services, download::ProgressSender()));
  }
  std::string install_error(const std::string& profile_url) {
    return test::error_of([&] { install(profile_url); });
  }

  std::string version_file(const std::string& id) const {
    return fs::read_file(data_dir() / "versions" / id / (id + ".json"));
  }
  // Counts what the log holds since the last clear_log, so a caller that wants one install's
  // requests must clear it first.
  std::size_t maven_requests() const {
    const auto all = server_.requests();
    return std::count_if(all.begin(), all.end(), [](const auto& r) { return r.path.starts_with("/maven/"); });
  }

  test::TestHttpServer server_;
  test::GameMirror mirror_;
  std::map<std::string, std::string> served_;  // library name -> bytes
  http::HttpClient http_;
  download::Downloader downloader_ = std::make_shared<download::DownloadManager>(http_);
  runtime::Runtime rt_{{.workers = 4, .blocking_threads = 8}};
};

TEST_F(LoaderProfileTest, FabricAndQuiltInstallsMergeLoaderLibrariesOverTheBase) {
  struct Loader {
    std::string meta;
    std::string version;
    std::string id;
    std::string main_lib;
  };
  const std::vector<Loader> loaders = {
      {"/v2", "0.15.11", fabric_version_id("1.20.1", "0.15.11"), "net.fabricmc:fabric-loader:0.15.11"},
      {"/v3", "0.26.0", quilt_version_id("1.20.1", "0.26.0"), "org.quiltmc:quilt-loader:0.26.0"},
  };
  for (const auto& loader : loaders) {
    SCOPED_TRACE(loader.id);
    // Three of the eight name a usable file: asm, intermediary and the loader itself. The others
    // have too few parts, an empty group segment, parent steps, a slash in the artifact or
    // backslashes in the classifier, and must vanish from the result instead of failing the
    // install.
    const std::vector<MavenLib> libs = {
        {"org.ow2.asm:asm:9.6"},
        {"net.fabricmc:intermediary:1.20.1", false},
        {"net.fabricmc:two-parts"},
        {"org..evil:x:1"},
        {"org.evil:../../x:1"},
        {"org.evil:a/b:1"},
        {"org.evil:x:1:..\\..\\y"},
        {loader.main_lib},
    };
    const std::string url = loader_profile_url(server_.url(loader.meta), "1.20.1", loader.version);
    server_.on(url.substr(server_.base_url().size()), Reply::json(profile(loader.id, libs).dump()));
    // An unreadable file under the same id must neither stop the install nor be kept.
    fs::write_atomic(data_dir() / "versions" / loader.id / (loader.id + ".json"), "an older, broken file");

    const VersionJson got = install(url);
    const VersionJson base = version::parse_version_json(mirror_.files.at(mirror_.version_path));
    EXPECT_EQ(got.id, loader.id);
    EXPECT_EQ(got.main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
    EXPECT_EQ(got.arguments, base.arguments);  // the profile's own arguments play no part
    EXPECT_EQ(got.asset_index, base.asset_index);
    EXPECT_EQ(got.downloads, base.downloads);

    // Loader libraries first; asm 9.3 gives way to 9.6; the rest of the base stays in order.
    std::vector<std::string> names;
    for (const auto& lib : got.libraries) names.push_back(lib.name);
    std::vector<std::string> want = {"org.ow2.asm:asm:9.6", "net.fabricmc:intermediary:1.20.1", loader.main_lib};
    for (const auto& lib : base.libraries)
      if (lib.name != "org.ow2.asm:asm:9.3") want.push_back(lib.name);
    EXPECT_EQ(names, want);
    // Index 1 holds because asm takes 0 and refused coordinates leave no gap.
    const Library& intermediary = got.libraries[1];
    ASSERT_TRUE(intermediary.downloads && intermediary.downloads->artifact);
    EXPECT_EQ(intermediary.downloads->artifact->path, "net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar");
    EXPECT_EQ(intermediary.downloads->artifact->url,
              server_.url("/maven/net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar"));
    EXPECT_EQ(intermediary.downloads->artifact->sha1, "");  // carried as given
    EXPECT_EQ(intermediary.downloads->artifact->size, 300u);
    EXPECT_FALSE(intermediary.rules || intermediary.natives || intermediary.url || intermediary.downloads->classifiers);

    // The version file is the answer, replacing the old one; the libraries are in place,
    // and nothing was asked for the refused coordinates.
    EXPECT_EQ(version::parse_version_json(version_file(loader.id)), got);
    // Equal records could still come from differently formatted text, so the exact text is
    // compared as well.
    EXPECT_EQ(version_file(loader.id), version::version_json_to_pretty_string(got));
    for (const auto& [name, bytes] : served_)
      EXPECT_EQ(fs::read_file(data_dir() / "libraries" / version::maven_path(name)), bytes) << name;
    EXPECT_EQ(maven_requests(), 3u);

    // Again: the libraries with a SHA-1 are skipped unasked; the one without is only
    // checked for its end with a range request.
    server_.clear_log();
    EXPECT_EQ(install(url), got);
    const auto requests = server_.requests();
    std::vector<std::string> maven;
    // The file on disk has 300 bytes, at offsets 0 to 299, so bytes=300- asks only for what would
    // lie beyond its end.
    for (const auto& r : requests)
      if (r.path.starts_with("/maven/")) maven.push_back(r.path + " " + r.header("Range"));
    EXPECT_EQ(maven, (std::vector<std::string>{
                         "/maven/net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar bytes=300-"}));
    // Both loaders share asm and intermediary. Without removing the libraries folder the second
    // loader would find them on disk and send fewer than three requests; without clearing served_
    // it would look for the first loader's jar, which is gone with that folder.
    served_.clear();
    server_.clear_log();
    stdfs::remove_all(data_dir() / "libraries");
  }
}

TEST_F(LoaderProfileTest, AFailedInstallWritesNoVersionFile) {
  const std::string id = fabric_version_id("1.20.1", "0.15.11");
  const std::string meta = server_.url("/v2/versions/loader/1.20.1/");
  // The case name takes the place of the loader version in the URL, so each case has its own
  // route. The routes of the table are registered while it is built, before the first install
  // runs.
  auto serve = [&](const std::string& name, Reply reply) {
    server_.on("/v2/versions/loader/1.20.1/" + name + "/profile/json", std::move(reply));
    return loader_profile_url(server_.url("/v2"), "1.20.1", name);
  };

  // Three libraries fail: two missing, one with the wrong bytes.
  json three = profile(id, {{"org.ow2.asm:asm:9.6"}, {"a.b:gone:1"}, {"a.b:also-gone:1"}, {"a.b:wrong:1"}});
  // profile() has just registered good replies for all four libraries, so these three must come
  // after it to replace them.
  server_.on("/maven/a/b/gone/1/gone-1.jar", Reply::status_only(404));
  server_.on("/maven/a/b/also-gone/1/also-gone-1.jar", Reply::status_only(500));
  server_.on("/maven/a/b/wrong/1/wrong-1.jar", Reply::bytes("not the bytes the profile names"));

  const std::string status = "Download failed: loader profile: HTTP status ";
  struct Case {
    std::string url;
    std::string want;
  };
  // The 500 reply carries a valid profile, which must not be used: the status alone decides. A
  // reply that is no JSON and one that merely lacks mainClass or a library's url end in the same
  // decoding error. Ids that are empty, are .. or contain a slash are refused, since the id
  // becomes a folder and a file name.
  const std::vector<Case> cases = {
      {serve("three", Reply::json(three.dump())), "Download failed: 3 loader lib(s) failed to download"},
      {serve("404", Reply::status_only(404)), status + "client error (404 Not Found) for url (" + meta + "404/profile/json)"},
      {serve("500", Reply::json(profile(id, {}).dump(), 500)),
       status + "server error (500 Internal Server Error) for url (" + meta + "500/profile/json)"},
      {serve("html", Reply::text("<html>Maintenance</html>")), "HTTP error: error decoding response body"},
      {serve("nomain", Reply::json(R"({"id":"fabric-loader-0.15.11-1.20.1","libraries":[]})")),
       "HTTP error: error decoding response body"},
      {serve("nourl", Reply::json(R"({"id":"x","mainClass":"M","libraries":[{"name":"a:b:1"}]})")),
       "HTTP error: error decoding response body"},
      {serve("dots", Reply::json(profile("..", {{"a.b:never-fetched:1"}}).dump())),
       "Download failed: loader profile id is not a plain name: .."},
      {serve("climb", Reply::json(profile("../../evil", {}).dump())),
       "Download failed: loader profile id is not a plain name: ../../evil"},
      {serve("slash", Reply::json(profile("a/b", {}).dump())), "Download failed: loader profile id is not a plain name: a/b"},
      {serve("empty", Reply::json(profile("", {}).dump())), "Download failed: loader profile id is not a plain name: "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(install_error(c.url), c.want) << c.url;
    EXPECT_FALSE(stdfs::exists(data_dir() / "versions" / id)) << c.url;
  }
  // The good library of the failed batch stays; a bad profile id fetched no library.
  EXPECT_TRUE(stdfs::exists(data_dir() / "libraries/org/ow2/asm/asm/9.6/asm-9.6.jar"));
  EXPECT_EQ(server_.count("/maven/a/b/never-fetched/1/never-fetched-1.jar"), 0u);
  EXPECT_FALSE(stdfs::exists(data_dir() / "evil"));
  EXPECT_FALSE(stdfs::exists(data_dir() / "versions/a"));

  // The game version's own failure comes unchanged, before the profile is asked for.
  server_.on(mirror_.manifest_path, Reply::status_only(503));
  // The manifest route is broken only now because the earlier cases need the game version to
  // succeed. serve() still registers a good profile, so the zero count below means that it was not
  // asked for, not that it was unavailable.
  const std::string game = install_error(serve("never", Reply::json(profile(id, {}).dump())));
  EXPECT_EQ(game.rfind("Download failed: manifest: HTTP status server error (503 Service Unavailable)", 0), 0u) << game;
  EXPECT_EQ(server_.count("/v2/versions/loader/1.20.1/never/profile/json"), 0u);
}

TEST_F(LoaderProfileTest, ALinkPlantedAsTheVersionFolderIsNotFollowed) {
  const std::string id = fabric_version_id("1.20.1", "0.15.11");
  test::TempDir elsewhere;
  stdfs::create_directories(data_dir() / "versions");
  // The link sits exactly where the version folder belongs, so a plain write would land in
  // elsewhere. The install has to stop with an error here; extraction of pack overrides, by
  // contrast, replaces such links.
  stdfs::create_directory_symlink(elsewhere.path(), data_dir() / "versions" / id);
  server_.on("/v2/versions/loader/1.20.1/0.15.11/profile/json", Reply::json(profile(id, {}).dump()));

  const std::string error = install_error(loader_profile_url(server_.url("/v2"), "1.20.1", "0.15.11"));
  EXPECT_EQ(error, "IO error: " + (data_dir() / "versions" / id).string() + " leads outside the versions folder");
  EXPECT_TRUE(stdfs::is_empty(elsewhere.path()));
}

TEST_F(LoaderProfileTest, RealFabricProfileOverTheRealGameVersion) {
  // The real profile, its repository moved to the test server.
  std::string text = test::test_data("loaders/fabric/profile_fabric-loader-0.14.21-1.20.1.json");
  const std::string real_repo = "https://maven.fabricmc.net/";
  // Searching again from the same position is enough and comes to an end, since the server's URL
  // does not contain the text being replaced.
  for (auto at = text.find(real_repo); at != std::string::npos; at = text.find(real_repo, at))
    text.replace(at, real_repo.size(), server_.url("/maven/"));
  const auto real = records::parse_profile_json(text);
  for (const auto& lib : real.libraries)
    server_.on("/maven/" + version::maven_path(lib.name), Reply::bytes("jar of " + lib.name));
  server_.on("/v2/versions/loader/1.20.1/0.14.21/profile/json", Reply::json(text));

  const VersionJson got = install(loader_profile_url(server_.url("/v2"), "1.20.1", "0.14.21"));
  EXPECT_EQ(got.id, "fabric-loader-0.14.21-1.20.1");
  EXPECT_EQ(got.id, fabric_version_id("1.20.1", "0.14.21"));
  // The base's 88 libraries and the two the test adds, less asm 9.3, which gives way to 9.5.
  ASSERT_EQ(got.libraries.size(), real.libraries.size() + 88 + 2 - 1);
  EXPECT_EQ(got.libraries.front().name, "net.fabricmc:tiny-mappings-parser:0.3.0+build.17");
  // Position real.libraries.size() is the first one after the loader's block, so this shows where
  // the base list begins.
  EXPECT_EQ(got.libraries[real.libraries.size()].name, "ca.weblite:java-objc-bridge:1.1");

  // What the launch would read back is what the install handed over.
  EXPECT_EQ(version::load_version_json(data_dir(), got.id), got);
  EXPECT_EQ(fs::read_file(data_dir() / "libraries/net/fabricmc/fabric-loader/0.14.21/fabric-loader-0.14.21.jar"),
            "jar of net.fabricmc:fabric-loader:0.14.21");
}

TEST(LoaderProfileLibs, CoordinatesThatCannotBeALibraryFile) {
  // Three parts are required and a fourth is optional; none may be empty. Dots in the group become
  // folders, so org..x, .org and org. each contain an empty folder name, and parts that are . or
  // .. or hold a slash or backslash are refused. A fourth part is appended to the file name, as in
  // fabric-loader-0.15.11-sources.jar.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"org.ow2.asm:asm:9.6", "org/ow2/asm/asm/9.6/asm-9.6.jar"},
      {"net.fabricmc:fabric-loader:0.15.11:sources", "net/fabricmc/fabric-loader/0.15.11/fabric-loader-0.15.11-sources.jar"},
      {"net.fabricmc:two-parts", std::nullopt},
      {"noname", std::nullopt},
      {"", std::nullopt},
      {"org..x:a:1", std::nullopt},
      {".org:a:1", std::nullopt},
      {"org.:a:1", std::nullopt},
      {"org:..:1", std::nullopt},
      {"org:a:.", std::nullopt},
      {"org:a:1:", std::nullopt},
      {"org:a/b:1", std::nullopt},
      {"org:a:1\\..", std::nullopt},
      {"org/x:a:1", std::nullopt},
  };
  for (const auto& [coordinate, path] : cases) EXPECT_EQ(checked_maven_path(coordinate), path) << coordinate;

  // A task carries the SHA-1 and size only when the profile gives them.
  const stdfs::path libs = "/data/libraries";
  // The fields are name, repository URL, SHA-1 and size; an empty string and 0 mean that the
  // profile gave none, and the task then leaves its expectations unset instead of expecting an
  // empty hash or file.
  auto task = profile_lib_to_download_task(libs, {"a.b:c:1", "https://repo/", "", 0});
  ASSERT_TRUE(task);
  EXPECT_EQ(task->url, "https://repo/a/b/c/1/c-1.jar");
  EXPECT_EQ(task->dest, libs / "a/b/c/1/c-1.jar");
  EXPECT_FALSE(task->expected_sha1 || task->expected_sha256 || task->expected_size);
  task = profile_lib_to_download_task(libs, {"a.b:c:1", "https://repo/", std::string(40, 'a'), 7});
  ASSERT_TRUE(task);
  EXPECT_EQ(task->expected_sha1, std::string(40, 'a'));
  EXPECT_EQ(task->expected_size, 7u);
  EXPECT_FALSE(task->expected_sha256);
  EXPECT_FALSE(profile_lib_to_download_task(libs, {"a:b", "https://repo/", "", 0}));
  EXPECT_FALSE(profile_lib_to_library({"a:b", "https://repo/", "", 0}));

  // A loader key replaces every base library of its group and artifact; a base name
  // without ":" keys as "<name>:".
  auto lib = [](std::string name) {
    Library l;
    l.name = std::move(name);
    return l;
  };
  // The key g:a removes both g:a:1 and its natives-linux variant but not g:other:1. h and h: both
  // key as h:, which differs from the loader's h:b, so the two stay, and the base is not rid of
  // its own duplicates.
  auto merged = merge_loader_libraries({lib("g:a:2"), lib("h:b:1")},
                                       {lib("g:a:1"), lib("g:a:1:natives-linux"), lib("g:other:1"), lib("h"),
                                        lib("h:"), lib("x:y:1")});
  std::vector<std::string> names;
  for (const auto& l : merged) names.push_back(l.name);
  EXPECT_EQ(names, (std::vector<std::string>{"g:a:2", "h:b:1", "g:other:1", "h", "h:", "x:y:1"}));
}

}  // namespace
}  // namespace orv::core::loader
