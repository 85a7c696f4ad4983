/*
 * Checks how names taken from version files and asset indexes become paths and download tasks, and
 * which of them are refused. Tables run good and bad values through the path builders and
 * checkers, with thrown errors turned into text so that both outcomes fit one column. The later
 * tests parse small JSON documents, build tasks from them, and then alter the parsed objects to
 * show that bad values are refused when tasks are made. Nothing is downloaded and the folders
 * named need not exist.
 */
#include "base/error.hpp"
#include "core/version/asset_index.hpp"
#include "core/version/library_files.hpp"
#include "core/version/maven.hpp"
#include "core/version/paths.hpp"
#include "core/version/version_io.hpp"

#include <gtest/gtest.h>

namespace orv::core::version {
namespace {

// Turns a thrown Error into "error: " plus its text, so a table can hold paths and failures side
// by side. Other exception types are not caught and fail the test. The callable's result must
// convert to std::string.
template <class F>
std::string result_of(F&& f) {
  try {
    return f();
  } catch (const Error& e) {
    return std::string("error: ") + e.what();
  }
}

// Dots in the group become folders, and whatever follows the third colon is the classifier,
// further colons included: a:b:c:d:e gives b-c-d:e.jar. "@zip" gets no special meaning and stays
// part of the version, and an empty classifier still leaves its dash. Parts that would give an
// empty or ".." folder are refused, with either kind of slash.
TEST(MavenPath, Table) {
  struct Case {
    std::string coordinate;
    std::string want;
  } cases[] = {
      {"g.h:art:1.0", "g/h/art/1.0/art-1.0.jar"},
      {"g.h:art:1.0:natives-windows", "g/h/art/1.0/art-1.0-natives-windows.jar"},
      {"a:b:c:d:e", "a/b/c/b-c-d:e.jar"},
      {"a:b:1@zip", "a/b/1@zip/b-1@zip.jar"},
      {"a:b:1:", "a/b/1/b-1-.jar"},
      {"a:b", "error: Download failed: invalid maven coordinate: a:b"},
      {"a", "error: Download failed: invalid maven coordinate: a"},
      {"a:..:1", "error: Download failed: invalid maven coordinate: a:..:1"},
      {".a:b:1", "error: Download failed: invalid maven coordinate: .a:b:1"},
      {":b:1", "error: Download failed: invalid maven coordinate: :b:1"},
      {"a:b:1:x/../../../y", "error: Download failed: invalid maven coordinate: a:b:1:x/../../../y"},
      {"a:b:1:x\\..\\..\\y", "error: Download failed: invalid maven coordinate: a:b:1:x\\..\\..\\y"},
      {"a..b:c:1", "error: Download failed: invalid maven coordinate: a..b:c:1"},
      {"a:b:", "error: Download failed: invalid maven coordinate: a:b:"},
      // Error texts are C strings: a NUL byte ends them.
      {std::string("a:b\0:1", 6), "error: Download failed: invalid maven coordinate: a:b"},
  };
  for (const auto& c : cases) EXPECT_EQ(result_of([&] { return maven_path(c.coordinate); }), c.want) << c.coordinate;
}

// The key leaves out version and classifier, so a:b:1 and a:b:2:natives-windows share a:b. The two
// functions differ for a name without a colon: the child form has no key, the parent form gives
// "plain:". A change that merges them would break this.
TEST(LibraryKey, Table) {
  EXPECT_EQ(child_library_key("a:b:1"), "a:b");
  EXPECT_EQ(child_library_key("a:b:2:natives-windows"), "a:b");
  EXPECT_EQ(child_library_key("a:b"), "a:b");
  EXPECT_EQ(child_library_key("plain"), std::nullopt);
  EXPECT_EQ(parent_library_key("plain"), "plain:");
  EXPECT_EQ(parent_library_key("a:b:1"), "a:b");
}

// One table serves three checkers, which must agree on every value in it. Refused are empty, "."
// and ".." parts, absolute paths, drive prefixes and NUL bytes. The explicit length 3 keeps the
// NUL inside the string, where a plain literal would end at it.
TEST(PathChecks, Table) {
  struct Case {
    std::string value;
    bool ok;
  } cases[] = {
      {"1.20.1", true},          {"fabric-loader-0.14.21-1.20.1", true}, {"a/b", true},
      {"", false},               {".", false},                           {"..", false},
      {"a/../b", false},         {"a\\..\\b", false},                    {"/abs", false},
      {"\\abs", false},          {"C:x", false},                         {"a//b", false},
      {"a/./b", false},          {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) {
    // Only the version id check is held to its exact message start; the other two just have to
    // fail.
    EXPECT_EQ(result_of([&] { return checked_version_id(c.value); }).starts_with("error: Version not found: "), !c.ok)
        << c.value;
    EXPECT_EQ(result_of([&] { return checked_library_path(c.value); }).starts_with("error: "), !c.ok) << c.value;
    EXPECT_EQ(result_of([&] { return checked_asset_index_id(c.value); }).starts_with("error: "), !c.ok) << c.value;
  }
  // Backslashes are accepted between parts and come back as forward slashes, so one library has
  // one path on each system.
  EXPECT_EQ(checked_library_path("org\\lwjgl\\x.jar"), "org/lwjgl/x.jar");
}

// A hash must be 40 lower-case hex digits, and its first two name the folder: 0123... goes to
// 01/0123.... The values with a slash or dots are also 40 characters long, so a check of length
// alone would let them through.
TEST(AssetObjectPlace, Table) {
  const std::string good = "0123456789abcdef0123456789abcdef01234567";
  struct Case {
    std::string hash;
    std::string want;
  } cases[] = {
      {good, "01/" + good},
      {"a", "error"},
      {"", "error"},
      {"0123456789ABCDEF0123456789abcdef01234567", "error"},
      {"01/3456789abcdef0123456789abcdef01234567", "error"},
      {"..\\3456789abcdef0123456789abcdef01234567", "error"},
      {good + "8", "error"},
  };
  for (const auto& c : cases) {
    std::string got = result_of([&] { return asset_object_relative(AssetObject{c.hash, 1}); });
    // For failures just the first five characters are compared, so the table need not repeat the
    // message; good values are compared whole.
    EXPECT_EQ(got.substr(0, c.want == "error" ? 5 : std::string::npos), c.want) << c.hash;
  }
  EXPECT_EQ(result_of([] { return asset_object_relative(AssetObject{"a", 1}); }),
            "error: Invalid asset object hash in asset index: \"a\"");
}

TEST(AssetTasks, SharedHashAndBadHashes) {
  const std::string h = "bdf48ef6b5d0d23bbb02e17d04865216179f510a";
  AssetIndexJson index = parse_asset_index(R"({"objects":{"a.png":{"hash":")" + h + R"(","size":3},
      "b.png":{"hash":")" + h + R"(","size":3}}})");
  // Two names with the same hash give two equal tasks. They are not merged here, so code that runs
  // the tasks has to cope with the same destination twice.
  auto tasks = asset_tasks(index, "/d/assets/objects", "http://127.0.0.1:1");
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0], tasks[1]);
  EXPECT_EQ(tasks[0].url, "http://127.0.0.1:1/bd/" + h);
  EXPECT_EQ(tasks[0].dest, std::filesystem::path("/d/assets/objects/bd") / h);
  EXPECT_TRUE(asset_tasks(parse_asset_index(R"({"objects":{}})"), "/d").empty());

  // Set on the parsed object, so asset_tasks itself has to refuse it. One bad hash fails the whole
  // call, even with good objects beside it.
  index.objects["z"] = AssetObject{"../../../../etc/passwd", 1};
  EXPECT_THROW(asset_tasks(index, "/d"), Error);
}

// Each library shows one reason to be taken or left: a rule for another system, no downloads, a
// classifier without a main artifact, empty urls, and a plain jar whose path holds a backslash.
TEST(LibraryTasks, Selection) {
  VersionJson v = parse_version_json(R"({"id":"x","type":"release","mainClass":"M",
    "assetIndex":{"id":"1","sha1":"s","size":1,"url":"u"},"downloads":{"client":{"sha1":"c","size":2,"url":""}},
    "libraries":[
      {"name":"skip:osx:1","rules":[{"action":"allow","os":{"name":"osx"}}],
       "downloads":{"artifact":{"path":"osx.jar","sha1":"s","size":1,"url":"u"}}},
      {"name":"no:downloads:1","natives":{"windows":"natives-windows"}},
      {"name":"natives:only:1","natives":{"windows":"natives-windows-${arch}","linux":"natives-linux"},
       "downloads":{"classifiers":{"natives-windows-64":{"path":"n/w.jar","sha1":"w","size":5,"url":"uw"},
                                   "natives-linux":{"path":"n/l.jar","sha1":"l","size":6,"url":"ul"}}}},
      {"name":"empty:url:1","natives":{"windows":"nw"},
       "downloads":{"artifact":{"path":"e.jar","sha1":"s","size":1,"url":""},
                    "classifiers":{"nw":{"path":"n/e.jar","sha1":"s","size":1,"url":""}}}},
      {"name":"plain:jar:1","downloads":{"artifact":{"path":"p\\j.jar","sha1":"p","size":7,"url":"up"}}}
    ]})");
  auto dests = [](const std::vector<DownloadTask>& tasks) {
    std::vector<std::string> out;
    for (const auto& t : tasks) out.push_back(t.dest.generic_string());
    return out;
  };
  // On Windows ${arch} becomes 64, which selects natives-windows-64 and n/w.jar. The library with
  // empty urls gives no task, and p\j.jar comes out as p/j.jar.
  EXPECT_EQ(dests(library_tasks(v, platform::windows_x64(), "/L")),
            (std::vector<std::string>{"/L/n/w.jar", "/L/p/j.jar"}));
  EXPECT_EQ(dests(library_tasks(v, platform::OsInfo{"linux", "x86_64", "64"}, "/L")),
            (std::vector<std::string>{"/L/n/l.jar", "/L/p/j.jar"}));
  auto natives = native_archives(v, platform::windows_x64(), "/L");
  ASSERT_EQ(natives.size(), 2u);  // an empty url still names an archive that may be on disk
  EXPECT_EQ(natives[0].generic_string(), "/L/n/w.jar");
  EXPECT_EQ(natives[1].generic_string(), "/L/n/e.jar");
  EXPECT_EQ(client_task(v, "/V").dest.generic_string(), "/V/x/x.jar");  // added even with an empty url

  // The last library is plain:jar:1, which has an artifact, so both optionals hold a value here.
  // The error names the path as it was written in the file.
  v.libraries.back().downloads->artifact->path = "../../escape.jar";
  EXPECT_EQ(result_of([&] { return dests(library_tasks(v, platform::windows_x64(), "/L")).back(); }),
            "error: Invalid library path in version file: ../../escape.jar");
  // The id becomes both folder and file name of the client jar, so an id that climbs out of the
  // versions folder must throw.
  v.id = "../x";
  EXPECT_THROW(client_task(v, "/V"), Error);
}

}  // namespace
}  // namespace orv::core::version
