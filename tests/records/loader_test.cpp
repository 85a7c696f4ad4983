// Loader records read from the meta services' JSON text, errors with line and column.
#include "records/loader.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace orv::records {
namespace {

// Drops the parsed value and keeps just `ok` or the error's text. Only orv::Error is caught; an
// exception of another type would fail the test.
template <class T>
std::string outcome(const std::string& text) {
  try {
    json::parse_text<T>(text);
    return "ok";
  } catch (const orv::Error& e) {
    return e.what();
  }
}

// The rows fix what each record accepts. Null is not taken for a missing key: `stable` may be left
// out, but `"stable":null` is an error. Unknown keys are skipped with all they hold, and keys
// match by case, so `MainClass` is skipped and `mainClass` then reported missing. A record may
// also be a list of its fields in order, with optional ones left off the end.
TEST(LoaderRecords, ErrorTexts) {
  auto version = outcome<LoaderVersion>;
  auto lib = outcome<ProfileLib>;
  auto profile = outcome<ProfileJson>;
  auto maven = outcome<MavenVersions>;
  struct Case {
    std::string (*read)(const std::string&);
    std::string text;
    std::string want;
  } cases[] = {
      {version, R"({"version":"0.15.0"})", "ok"},
      {version, "", "EOF while parsing a value at line 1 column 0"},
      {version, R"({"stable":true})", "missing field `version` at line 1 column 15"},
      {version, R"({"version":"a","version":"b"})", "duplicate field `version` at line 1 column 24"},
      {version, R"({"version":"a","stable":null})", "invalid type: null, expected a boolean at line 1 column 28"},
      {version, R"({"version":"a","stable":1})", "invalid type: integer `1`, expected a boolean at line 1 column 25"},
      {version, R"({"version":"a","x":{"y":[1,{"z":[]}]}})", "ok"},
      {version, R"(["0.1"])", "ok"},
      {version, "[]", "invalid length 0, expected struct LoaderVersion with 2 elements at line 1 column 2"},
      {version, R"(["0.1",true,5])", "trailing characters at line 1 column 13"},
      {version, R"(["0.1",])", "trailing comma at line 1 column 8"},
      {version, R"("0.1")", R"(invalid type: string "0.1", expected struct LoaderVersion at line 1 column 5)"},
      {version, "{\"version\":\"a\",}", "trailing comma at line 1 column 16"},
      {lib, R"({"name":"n","url":"u"})", "ok"},
      {lib, R"({"url":"u"})", "missing field `name` at line 1 column 11"},
      {lib, "{}", "missing field `name` at line 1 column 2"},
      {lib, R"({"name":"n","url":"u","size":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 31"},
      {lib, R"({"name":"n","url":"u","size":"12"})", R"(invalid type: string "12", expected u64 at line 1 column 33)"},
      {lib, R"({"name":"n","url":"u","sha1":null})", "invalid type: null, expected a string at line 1 column 33"},
      {lib, R"({"name":"n","url":"u","md5":"x","sha256":"y"})", "ok"},
      {lib, R"(["n"])", "invalid length 1, expected struct ProfileLib with 4 elements at line 1 column 5"},
      {lib, R"(["n","u"])", "ok"},
      {profile, R"({"id":"p","mainClass":"M","libraries":[]})", "ok"},
      {profile, R"({"id":"p","mainClass":"M"})", "missing field `libraries` at line 1 column 26"},
      {profile, "{\"id\":\"p\",\"mainClass\":\"M\",\"libraries\":[\n  {\"name\":\"a\",\"url\":\"u\"},\n  {\"name\":\"b\"}\n]}",
       "missing field `url` at line 3 column 14"},
      {profile, R"({"id":"p","MainClass":"M","libraries":[]})", "missing field `mainClass` at line 1 column 41"},
      {profile, R"({"id":"p","mainClass":"M","libraries":[]} {})", "trailing characters at line 1 column 43"},
      {profile, "{\"id\":\"p\",\"mainClass\":\"M\",\"libraries\":[]}\n\t \r\n", "ok"},
      {profile, R"({"id":"p","mainClass":"M","libraries":{}})", "invalid type: map, expected a sequence at line 1 column 38"},
      {profile, R"(["p","M",[]])", "ok"},
      {maven, R"({"isSnapshot":false,"versions":["20.4.80-beta","21.0.1"]})", "ok"},
      {maven, R"({"isSnapshot":false})", "missing field `versions` at line 1 column 20"},
      {maven, R"({"versions":[1]})", "invalid type: integer `1`, expected a string at line 1 column 14"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.want) << c.text;
}

TEST(LoaderRecords, Values) {
  EXPECT_EQ(json::parse_text<LoaderVersion>(R"({"version":"0.1","stable":false})"),
            (LoaderVersion{"0.1", false}));
  // With no second element `stable` becomes true, not false.
  EXPECT_EQ(json::parse_text<LoaderVersion>(R"(["0.2"])"), (LoaderVersion{"0.2", true}));
  auto p = parse_profile_json(
      R"({"id":"fabric-loader-0.14.21-1.20.1","inheritsFrom":"1.20.1","mainClass":"net.fabricmc.loader.impl.launch.knot.KnotClient",
          "libraries":[{"name":"org.ow2.asm:asm:9.5","url":"https://maven.fabricmc.net/","sha1":"dc6ea1875f4d64fbc85e1691c95b96a3d8569c90","size":122004},
                       {"name":"n","url":"u"}]})");
  EXPECT_EQ(p.main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  ASSERT_EQ(p.libraries.size(), 2u);
  EXPECT_EQ(p.libraries[0].size, 122004u);
  // Without `sha1` and `size` in the text the fields are an empty string and 0.
  EXPECT_EQ(p.libraries[1], (ProfileLib{"n", "u", "", 0}));

  // Each entry wraps the version in `loader`; its other keys are skipped, and the result is the
  // bare versions in the order of the text.
  auto list = parse_loader_list(
      R"([{"separator":".","build":21,"maven":"x","loader":{"version":"0.14.21","stable":true}},{"loader":{"version":"0.16.0-beta.1"}}])");
  EXPECT_EQ(list, (std::vector<LoaderVersion>{{"0.14.21", true}, {"0.16.0-beta.1", true}}));
  try {
    parse_loader_list(R"([{"intermediary":{}}])");
    // FAIL records the failure and returns from the test, so the handler below runs only for an
    // error thrown by the parse.
    FAIL();
  } catch (const orv::Error& e) {
    // what() gives a C string, so the characters are compared, not the pointers. Column 20 is the
    // closing brace of the entry.
    EXPECT_STREQ(e.what(), "missing field `loader` at line 1 column 20");
  }
  try {
    // An entry may be a list as well, and here it is empty: its closing bracket is column 3.
    parse_loader_list("[[]]");
    FAIL();
  } catch (const orv::Error& e) {
    EXPECT_STREQ(e.what(), "invalid length 0, expected struct LoaderEntry with 1 element at line 1 column 3");
  }
}

// Answers kept as files go through the same readers. The two version lists name the same versions
// and differ in the `stable` flag of the second.
TEST(LoaderRecords, RealAnswers) {
  auto fabric = parse_loader_list(orv::test::test_data("loaders/fabric/doc-example_v2_versions_loader_game.json"));
  EXPECT_EQ(fabric, (std::vector<LoaderVersion>{{"0.4.8+build.155", true}, {"0.4.8+build.154", false}}));
  auto quilt = parse_loader_list(orv::test::test_data("loaders/quilt/doc-example_v3_versions_loader_game.json"));
  EXPECT_EQ(quilt, (std::vector<LoaderVersion>{{"0.4.8+build.155", true}, {"0.4.8+build.154", true}}));

  auto profile = parse_profile_json(orv::test::test_data("loaders/fabric/profile_fabric-loader-0.14.21-1.20.1.json"));
  EXPECT_EQ(profile.id, "fabric-loader-0.14.21-1.20.1");
  EXPECT_EQ(profile.main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  // Stops here on an empty list, for which the loop below would pass without checking anything.
  ASSERT_FALSE(profile.libraries.empty());
  for (const auto& lib : profile.libraries) {
    EXPECT_FALSE(lib.name.empty());
    // rfind from position 0 can match only at the start, so 0 means the address begins with the
    // scheme; otherwise the result is npos.
    EXPECT_EQ(lib.url.rfind("https://", 0), 0u) << lib.url;
  }
}

}  // namespace
}  // namespace orv::records
