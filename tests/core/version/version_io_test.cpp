/*
 * Feeds small JSON texts to the version, library, argument and asset index readers and compares
 * the exact error text, then checks what the writers produce. The table tests wrap a codec with
 * reader(), pass it to outcome() together with a text, and get back one string: "ok" or the
 * message. Positions are left out of those tables and tested on their own through
 * parse_version_json. The writer tests begin with parsed text, so a broken reader fails them too.
 * The constants near the top are fragments that are joined into whole version records.
 */
#include "base/error.hpp"
#include "core/version/json/codecs.hpp"
#include "core/version/version_io.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace orv::core::version {
namespace {

namespace json = records::json;

// Reads one value and leaves whatever follows it in the reader, so a caller that cares about
// leftover text has to call finish() itself, as outcome() does.
template <class T>
T read(json::TextReader& r) {
  return json::Codec<T>::from_text(r);
}

using Read = std::function<void(json::TextReader&)>;

// "ok", or the reader's message without its position.
std::string outcome(std::string_view text, const Read& read) {
  json::TextReader r(text);
  // Only TextError becomes a result string. Another exception type leaves the function and fails
  // the running test, so it can't be mistaken for an expected message.
  try {
    read(r);
    // The value ends before the text may do, so finish() is what reports "trailing characters" for
    // a valid record followed by " x". Trailing spaces, tabs and line breaks still pass.
    r.finish();
    return "ok";
  } catch (const json::TextError& e) {
    return e.message();
  }
}

// Drops the typed result so that readers of different record types fit in one table column. The
// function object is captured by value because the returned Read outlives this call.
template <class F>
Read reader(F f) {
  return [f](json::TextReader& r) { (void)f(r); };
}

// These strings are initialised from top to bottom, and kHead is built from kAsset and kDownloads,
// so both must stay above it.
const std::string kAsset = R"("assetIndex":{"id":"1","sha1":"s","size":1,"url":"u"})";
const std::string kDownloads = R"("downloads":{"client":{"sha1":"c","size":2,"url":"cu"}})";
// Holds every required version field except `libraries`, without the outer braces. A case can
// therefore leave that field out or add its own; kMinimal is the shortest object that reads as
// "ok".
const std::string kHead = R"("id":"x","type":"release","mainClass":"M",)" + kAsset + "," + kDownloads;
const std::string kMinimal = "{" + kHead + R"(,"libraries":[]})";

// The extra text must not repeat a field from kHead unless the duplicate is the point: adding
// "downloads":{} gives "duplicate field `downloads`", and the missing `client` inside it is not
// reported.
std::string version_with(const std::string& extra) { return "{" + kHead + "," + extra + "}"; }

// The first problem met in the text decides the message. `beta` is refused when its value is read,
// although mainClass is absent too, because missing fields are looked for only after the closing
// brace. Unknown keys are skipped with their nested values, and names are case-sensitive, so
// `mainclass` does not count as mainClass.
TEST(VersionFileReader, Errors) {
  auto version = reader(read<VersionJson>);
  // Needs only `id`, which lets the nested records be tested in short texts without the full head.
  auto partial = reader(read<PartialVersionJson>);
  auto probe = reader(read<Probe>);
  // A record may also be an array of its fields in written order. All 9 places must then be
  // present, with null for absent optional ones, so 8 elements fail. The number cases sit on the
  // limits: 18446744073709551615 fits u64, 4294967295 fits u32, and 4294967296 is one too many. A
  // null counts as a use of the field, so a second `javaVersion` is a duplicate even when both are
  // null.
  struct Case {
    std::string text;
    Read read;
    std::string want;
  } cases[] = {
      {kMinimal, version, "ok"},
      {"{" + kHead + "}", version, "missing field `libraries`"},
      {R"({"id":"x","type":"release"})", version, "missing field `mainClass`"},
      {R"({"id":"x","type":"release","mainclass":"M"})", version, "missing field `mainClass`"},
      {R"({"id":"x","id":"y"})", version, "duplicate field `id`"},
      {version_with(R"("libraries":[],"javaVersion":null,"javaVersion":null)"), version,
       "duplicate field `javaVersion`"},
      {version_with(R"("libraries":[],"inheritsFrom":"1.0","logging":{"a":[1,{"b":null}]})"), version, "ok"},
      {R"({"id":"x","type":"beta"})", version,
       "unknown variant `beta`, expected one of `release`, `snapshot`, `old_beta`, `old_alpha`"},
      {"5", version, "invalid type: integer `5`, expected struct VersionJson"},
      {R"({"id":"x","type":["release"]})", version, "invalid type: sequence, expected enum VersionType"},
      {R"(["x","release","M",{"id":"1","sha1":"s","size":1,"url":"u","totalSize":null},)"
       R"({"client":{"sha1":"c","size":2,"url":"cu"}},[],null,null,null])",
       version, "ok"},
      {R"(["x","release","M",{"id":"1","sha1":"s","size":1,"url":"u"},)"
       R"({"client":{"sha1":"c","size":2,"url":"cu"}},[],null,null])",
       version, "invalid length 8, expected struct VersionJson with 9 elements"},
      {kMinimal + " x", version, "trailing characters"},
      {kMinimal + " \n\t", version, "ok"},
      {"", version, "EOF while parsing a value"},
      {R"({"id":"x"})", partial, "ok"},
      {"{}", partial, "missing field `id`"},
      {"{}", probe, "ok"},
      {R"({"inheritsFrom":null})", probe, "ok"},
      {R"({"inheritsFrom":5})", probe, "invalid type: integer `5`, expected a string"},
      {"[]", probe, "invalid length 0, expected struct Probe with 1 element"},
      // Nested records.
      {version_with(R"("libraries":[],"downloads":{})"), version, "duplicate field `downloads`"},
      {R"({"id":"x","downloads":{"server":null}})", partial, "missing field `client`"},
      {R"({"id":"x","downloads":{"client":{"sha1":"c","size":-1,"url":"u"}}})", partial,
       "invalid value: integer `-1`, expected u64"},
      {R"({"id":"x","downloads":{"client":{"sha1":"c","size":1.5,"url":"u"}}})", partial,
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"id":"x","downloads":{"client":{"sha1":"c","size":18446744073709551615,"url":"u"}}})", partial, "ok"},
      {R"({"id":"x","javaVersion":{"component":"j","majorVersion":4294967296}})", partial,
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"id":"x","javaVersion":{"component":"j","majorVersion":4294967295}})", partial, "ok"},
      {R"({"id":"x","assetIndex":{"id":"1","sha1":"s","size":1}})", partial, "missing field `url`"},
      {R"({"id":"x","assetIndex":{"id":"1","sha1":"s","size":1,"size":1,"url":"u"}})", partial,
       "duplicate field `size`"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text, c.read), c.want) << c.text;
}

TEST(VersionFileReader, ErrorTextHasPosition) {
  try {
    // The repeated key is on the third line: two spaces, then "id" with its quotes in columns 3 to
    // 6. Column 6 is its closing quote, so the duplicate is reported before the value "y" is read.
    parse_version_json("{\n  \"id\": \"x\",\n  \"id\": \"y\"}");
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "duplicate field `id` at line 3 column 6");
  }
  try {
    // Column 10 is the closing brace, where the reader first knows that fields are missing.
    // Several are, and the message names the first in field order, `type`.
    parse_version_json("{\"id\":\"x\"}");
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "missing field `type` at line 1 column 10");
  }
}

// Struct fields and map entries treat repeats differently: a second `name` is an error, but a
// second "linux" under `natives` is accepted because that is a plain map.
TEST(LibraryReader, Errors) {
  auto lib = reader(read<Library>);
  // An argument is a string or an object with both `rules` and `value`. A wrong type, a null, a
  // duplicate or an array form inside it ends in the same kNoMatch text, with the inner reason
  // lost. Broken JSON keeps its own message, as the unclosed object shows.
  auto arg = reader(read<GameArg>);
  auto args = reader(read<Arguments>);
  // `features` accepts a short array such as [true,false], unlike the rule and its `os`, which
  // need all 3 elements. It has 6 flags, so a seventh element is left over and reported as
  // trailing characters.
  auto rule = reader(read<LibraryRule>);
  const std::string kNoMatch = "data did not match any variant of untagged enum GameArg";
  struct Case {
    std::string text;
    Read read;
    std::string want;
  } cases[] = {
      {R"({"name":"a:b:1"})", lib, "ok"},
      {R"({"url":"x"})", lib, "missing field `name`"},
      {R"({"name":"a","name":"b"})", lib, "duplicate field `name`"},
      {R"({"name":"a","name":"b"})", lib, "duplicate field `name`"},
      {R"({"name":5})", lib, "invalid type: integer `5`, expected a string"},
      {R"({"name":"a","downloads":{"artifact":{"path":"p","sha1":"s","url":"u"}}})", lib, "missing field `size`"},
      {R"(["a",null,null,null,null])", lib, "ok"},
      {R"(["a"])", lib, "invalid length 1, expected struct Library with 5 elements"},
      {R"(["a",null,null,null,null,null])", lib, "trailing characters"},
      {R"({"name":"a","natives":{"linux":"x","linux":"y"}})", lib, "ok"},
      {R"({"name":"a","natives":{"linux":1}})", lib, "invalid type: integer `1`, expected a string"},
      {R"({"name":"a","natives":["x"]})", lib, "invalid type: sequence, expected a map"},
      {R"({"name":"a","rules":null,"extra":[{"deep":true}]})", lib, "ok"},
      {R"("--demo")", arg, "ok"},
      {R"({"rules":[],"value":["a","b"]})", arg, "ok"},
      {R"({"rules":[],"value":"a","extra":1})", arg, "ok"},
      {R"({"value":"a"})", arg, kNoMatch},
      {R"({"rules":[],"value":5})", arg, kNoMatch},
      {R"({"rules":null,"value":"a"})", arg, kNoMatch},
      {R"({"rules":[],"value":null})", arg, kNoMatch},
      {R"({"rules":[],"rules":[],"value":"a"})", arg, kNoMatch},
      {R"([[],"a"])", arg, kNoMatch},
      {"5", arg, kNoMatch},
      {"true", arg, kNoMatch},
      {"null", arg, kNoMatch},
      {R"({"rules":[],"value":"a")", arg, "EOF while parsing an object"},
      {R"({"game":[]})", args, "missing field `jvm`"},
      {R"({"game":["a",{"rules":[],"value":"b"}],"jvm":[]})", args, "ok"},
      {R"({"action":"allow","os":{"name":"windows"},"extra":1})", rule, "ok"},
      {R"({"os":null})", rule, "missing field `action`"},
      {R"({"action":"Allow"})", rule, "unknown variant `Allow`, expected `allow` or `disallow`"},
      {R"({"action":5})", rule, "invalid type: integer `5`, expected enum RuleAction"},
      {R"({"action":null})", rule, "invalid type: null, expected enum RuleAction"},
      {R"({"action":"allow","action":"allow"})", rule, "duplicate field `action`"},
      {R"({"action":"allow","os":null,"os":null})", rule, "duplicate field `os`"},
      {R"(["allow",null,null])", rule, "ok"},
      {R"(["allow",null])", rule, "invalid length 2, expected struct LibraryRule with 3 elements"},
      {R"({"action":"allow","os":["windows",null]})", rule,
       "invalid length 2, expected struct OsConstraint with 3 elements"},
      {R"({"action":"allow","features":[true,false]})", rule, "ok"},
      {R"({"action":"allow","features":[true,false,false,false,false,false,false]})", rule, "trailing characters"},
      {R"({"action":"allow","features":{"is_demo_user":null}})", rule,
       "invalid type: null, expected a boolean"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text, c.read), c.want) << c.text;
}

TEST(LibraryReader, Values) {
  // Both repeated map keys must keep the later entry: "y" for linux and path "p2" for n. The null
  // `url` must read as an absent value, not as an empty string.
  json::TextReader r(R"({"name":"a","natives":{"linux":"x","linux":"y"},"url":null,
    "downloads":{"classifiers":{"n":{"path":"p1","sha1":"s","size":1,"url":""},"n":{"path":"p2","sha1":"s","size":1,"url":""}}}})");
  Library lib = read<Library>(r);
  EXPECT_EQ(lib.natives, (NativesMap{{"linux", "y"}}));
  EXPECT_FALSE(lib.url);
  EXPECT_EQ(lib.downloads->classifiers->at("n").path, "p2");

  // `jvm` comes before `game` here, so the fields must be accepted in either order.
  json::TextReader args(R"({"jvm":[],"game":["a",{"rules":[{"action":"allow"}],"value":["b","c"]},
    {"rules":[],"value":"d"},"e"]})");
  Arguments a = read<Arguments>(args);
  // Stops the test before the indexing below if an element was lost. Each std::get then also
  // checks the kind of argument, since it throws when the variant holds the other one.
  ASSERT_EQ(a.game.size(), 4u);
  EXPECT_EQ(std::get<std::string>(a.game[0]), "a");
  // The form of the value survives reading: a list stays a vector and a lone string stays a
  // string.
  EXPECT_EQ(std::get<ConditionalArg>(a.game[1]).value, (ArgValue{std::vector<std::string>{"b", "c"}}));
  EXPECT_EQ(std::get<ConditionalArg>(a.game[2]).value, ArgValue{"d"});
  EXPECT_EQ(std::get<std::string>(a.game[3]), "e");
}

// Optional fields absent from the input are written as null in their fixed place, so `totalSize`
// appears between `size` and `url`. The pretty form indents by two spaces, keeps an empty list on
// one line and ends at the brace without a line break.
TEST(VersionFileWriter, NullsAndOrder) {
  VersionJson v = parse_version_json(kMinimal);
  EXPECT_EQ(version_json_to_string(v),
            R"({"id":"x","type":"release","mainClass":"M",)"
            R"("assetIndex":{"id":"1","sha1":"s","size":1,"totalSize":null,"url":"u"},)"
            R"("downloads":{"client":{"sha1":"c","size":2,"url":"cu"},"server":null},)"
            R"("libraries":[],"javaVersion":null,"arguments":null,"minecraftArguments":null})");
  std::string pretty = version_json_to_pretty_string(v);
  EXPECT_NE(pretty.find("\n  \"libraries\": [],\n"), std::string::npos) << pretty;
  EXPECT_EQ(pretty.substr(0, 4), "{\n  ");
  EXPECT_EQ(pretty.back(), '}');
}

TEST(VersionFileWriter, Records) {
  VersionJson v = parse_version_json(version_with(
      R"("libraries":[{"name":"a:b:1"},{"name":"c:d:1","downloads":{},"url":"https://m/"},)"
      R"({"name":"e:f:1","rules":[{"action":"allow","features":{"is_demo_user":true}}]}],)"
      R"("arguments":{"game":[{"rules":[],"value":["--one"]},"x"],"jvm":[]})"));
  std::string out = version_json_to_string(v);
  // The closing brace belongs to the match: it proves that an absent `url` is left out, whereas
  // the other absent fields of a library are written as null.
  EXPECT_NE(out.find(R"({"name":"a:b:1","downloads":null,"rules":null,"natives":null})"), std::string::npos);
  EXPECT_NE(out.find(R"({"name":"c:d:1","downloads":{"artifact":null,"classifiers":null},)"
                     R"("rules":null,"natives":null,"url":"https://m/"})"),
            std::string::npos);
  // Only `is_demo_user` was given; the other five flags are filled in as false and written out.
  EXPECT_NE(out.find(R"("rules":[{"action":"allow","os":null,"features":{"is_demo_user":true,)"
                     R"("has_custom_resolution":false,"is_quick_play_enabled":false,)"
                     R"("is_quick_play_singleplayer":false,"is_quick_play_multiplayer":false,)"
                     R"("is_quick_play_realms":false}}])"),
            std::string::npos);
  // A list with one element must not be shortened to a bare string, or the comparison after the
  // round trip would fail.
  EXPECT_NE(out.find(R"("arguments":{"game":[{"rules":[],"value":["--one"]},"x"],"jvm":[]})"), std::string::npos);
  EXPECT_EQ(parse_version_json(out), v);
  EXPECT_EQ(parse_version_json(version_json_to_pretty_string(v)), v);
}

TEST(AssetIndexReader, Cases) {
  // Goes through the public parser, whose error ends in a position; the text is cut at " at line".
  // If that suffix is absent, find() gives npos and the whole message is kept. On success the
  // object count is part of the result, which shows that two entries named "a" end up as one.
  auto index = [](std::string_view t) -> std::string {
    try {
      auto i = parse_asset_index(t);
      return "ok " + std::to_string(i.objects.size());
    } catch (const Error& e) {
      std::string s = e.what();
      return s.substr(0, s.find(" at line"));
    }
  };
  const std::string h = "\"" + std::string(40, 'a') + "\"";
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {R"({"objects":{}})", "ok 0"},
      {R"({"virtual":true,"map_to_resources":[1,{"x":null}],"objects":{}})", "ok 0"},
      {"{}", "missing field `objects`"},
      {R"({"objects":{},"objects":{}})", "duplicate field `objects`"},
      {R"({"objects":{"a":{"hash":)" + h + "}}}", "missing field `size`"},
      {R"({"objects":{"a":[)" + h + ",5]}}", "ok 1"},
      {R"({"objects":{"a":{"hash":)" + h + R"(,"size":1},"a":{"hash":)" + h + R"(,"size":2}}})", "ok 1"},
      {R"({"objects":{"a":{"hash":)" + h + R"(,"size":"1"}}})", "invalid type: string \"1\", expected u64"},
      {R"([])", "invalid length 0, expected struct AssetIndexJson with 1 element"},
      {R"({"objects":{}} {})", "trailing characters"},
      {"{\"objects\":{}} \r\n ", "ok 0"},
      {"  ", "EOF while parsing a value"},
  };
  for (const auto& c : cases) EXPECT_EQ(index(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace orv::core::version
