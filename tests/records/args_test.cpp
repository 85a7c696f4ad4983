// Reading command arguments: one row per case, the exact text of each failure.
#include "records/catalogue.hpp"
#include "records/download.hpp"
#include "records/instance_args.hpp"

#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>

namespace orv::records {
namespace {

using Reader = std::function<std::string(const nlohmann::json&)>;

// Turns the reading of a T into a function from JSON to text: "ok" on success, else the error's
// message. Tables can then compare both outcomes as plain strings. Only orv::Error is turned into
// text; another exception type would escape and fail the test.
template <class T>
Reader reads() {
  return [](const nlohmann::json& v) {
    try {
      json::from_value<T>(v);
      return std::string("ok");
    } catch (const orv::Error& e) {
      return std::string(e.what());
    }
  };
}

// Parses like the command layer: keys sorted, the later duplicate kept.
nlohmann::json parse(const std::string& text) { return nlohmann::json::parse(text); }

// `base` with some keys replaced (null value: key removed) and others added.
std::string with(const std::string& base, const nlohmann::json& changes) {
  // The string "<absent>" removes a key, while a null change stores a JSON null. The difference
  // matters: without memoryMaxMb the reader says missing field, but a name of null is an invalid
  // type.
  auto v = parse(base);
  for (auto& [k, val] : changes.items()) {
    // The type is tested first because get<std::string>() throws on a value that is not a string.
    if (val.is_string() && val.get<std::string>() == "<absent>") {
      v.erase(k);
    } else {
      v[k] = val;
    }
  }
  return v.dump();
}

// The request texts from here on are accepted as they stand. The rows alter one or two keys of
// them through with(), so a failure can be traced to that change.
const std::string kCreate =
    R"({"name":"A","minecraftVersion":"1.20.1","loader":"fabric","loaderVersion":null,"memoryMinMb":512,"memoryMaxMb":4096,"icon":null})";
// Here icon is an empty string, not null as in the create request: this record takes icon as a
// plain string and rejects null.
const std::string kUpdate =
    R"({"id":"i1","name":"A","minecraftVersion":"1.20.1","loader":"vanilla","loaderVersion":null,"memoryMinMb":512,"memoryMaxMb":4096,"extraJvmArgs":[],"extraGameArgs":["--demo"],"resolutionWidth":null,"resolutionHeight":1080,"javaOverride":null,"icon":"","notes":"n"})";
const std::string kLaunch =
    R"({"versionId":"1.20.1","versionName":"1.20.1","instanceDir":"/i","minMemoryMb":512,"maxMemoryMb":4096,"javaPathOverride":""})";
const std::string kSearch =
    R"({"query":"sodium","projectType":"mod","loaders":["fabric"],"gameVersions":[],"categories":[],"limit":20,"offset":0,"index":"relevance"})";
const std::string kCfSearch =
    R"({"query":"jei","projectType":"mod","gameVersion":"","loader":"forge","limit":20,"offset":0,"sort":"popularity"})";
const std::string kModUpdate =
    R"({"filename":"a.jar","source":"modrinth","projectId":"p","modId":null,"latestVersionId":"v2","latestVersionName":"2.0","latestFilename":"b.jar","downloadUrl":"https://x/b.jar","sha1":"ab","sha512":null})";
const std::string kPackUpdate =
    R"({"source":"modrinth","projectId":"p","currentVersionId":"v1","newVersionId":"v2","newVersionName":"2.0","downloadUrl":"https://x/p.mrpack"})";

// A positional array of the first `n` values of the object, in declaration order.
template <class T>
std::string positional(const std::string& object, std::size_t n) {
  // The parsed object holds its keys sorted, so the declaration order has to come from
  // for_each_field. A field the object lacks becomes null, and lengths beyond the field count are
  // filled with "extra".
  auto v = parse(object);
  nlohmann::json arr = nlohmann::json::array();
  // The visit covers all fields whatever n is; the size check keeps the array at n entries.
  json::for_each_field<T>([&](const auto& field, auto) {
    if (arr.size() < n) arr.push_back(v.contains(field.key) ? v[std::string(field.key)] : nullptr);
  });
  while (arr.size() < n) arr.push_back("extra");
  return arr.dump();
}

struct Case {
  const char* what;
  Reader read;
  std::string text;
  std::string want;
};

void run(const std::vector<Case>& cases) {
  // EXPECT_EQ lets the remaining rows run after a mismatch, and the label and input text identify
  // the row that failed.
  for (const auto& c : cases) EXPECT_EQ(c.read(parse(c.text)), c.want) << c.what << ": " << c.text;
}

// Pins which error wins when several apply. The outer shape is checked first, then the values
// present in sorted key order, and last the missing fields in declaration order. So {"loader":5}
// complains about the 5 although name is missing too, and {"name":1,"loader":2} reports the 2,
// because loader sorts before name.
TEST(ReadArguments, ShapesAndOrderOfChecks) {
  auto create = reads<CreateInstanceRequest>();
  // In the duplicate row the parser has already replaced the 5 with "b", so the reader does not
  // see the bad value. Arrays are stricter than objects: the icon key may be left out, but an
  // array of 6, which lacks just that last element, fails. Elements are read before a surplus is
  // noticed, so the array of 8 starting with 5 reports the 5 and not its length.
  run({
      {"string", create, R"("abc")", R"(invalid type: string "abc", expected struct CreateInstanceRequest)"},
      {"null", create, "null", "invalid type: null, expected struct CreateInstanceRequest"},
      {"number", create, "1.5", "invalid type: floating point `1.5`, expected struct CreateInstanceRequest"},
      {"empty", create, "{}", "missing field `name`"},
      {"front-end form", create, kCreate, "ok"},
      {"no icon", create, with(kCreate, {{"icon", "<absent>"}}), "ok"},
      {"name null", create, with(kCreate, {{"name", nullptr}}), "invalid type: null, expected a string"},
      {"bad before missing", create, R"({"loader":5})", "invalid type: integer `5`, expected a string"},
      {"sorted keys", create, R"({"name":1,"loader":2})", "invalid type: integer `2`, expected a string"},
      {"unknown keys", create, with(kCreate, {{"Name", 1}, {"foo", {1, 2}}, {"bar", {{"x", nullptr}}}}), "ok"},
      {"duplicate key", create, R"({"name":5,"minecraftVersion":"1","loader":"v","memoryMinMb":1,"memoryMaxMb":2,"name":"b"})", "ok"},
      {"no max", create, with(kCreate, {{"memoryMaxMb", "<absent>"}}), "missing field `memoryMaxMb`"},
      {"two absent", create, with(kCreate, {{"loader", "<absent>"}, {"memoryMinMb", "<absent>"}}), "missing field `loader`"},
      {"negative memory", create, with(kCreate, {{"memoryMinMb", -512}}), "ok"},
      {"array of 7", create, positional<CreateInstanceRequest>(kCreate, 7), "ok"},
      {"array of 6", create, positional<CreateInstanceRequest>(kCreate, 6), "invalid length 6, expected struct CreateInstanceRequest with 7 elements"},
      {"empty array", create, "[]", "invalid length 0, expected struct CreateInstanceRequest with 7 elements"},
      {"array of 8", create, positional<CreateInstanceRequest>(kCreate, 8), "invalid length 8, expected fewer elements in array"},
      {"array of 8, bad first", create, R"([5,"1","v",null,1,2,null,"x"])", "invalid type: integer `5`, expected a string"},
  });
}

// Separates a wrong type from a value out of range. A whole number outside the field's range is an
// invalid value, while 4096.0 is an invalid type for an integer field even though it has no
// fraction.
TEST(ReadArguments, ValueKinds) {
  auto create = reads<CreateInstanceRequest>();
  auto launch = reads<LaunchRequest>();
  auto update = reads<UpdateInstanceRequest>();
  auto task = reads<DownloadTask>();
  // The parser decides how large numbers look to the reader. 9223372036854775808 still fits an
  // unsigned 64-bit integer and is reported as an integer out of range; 18446744073709551616 does
  // not, becomes a double and is reported as floating point. Rows with a single key work because a
  // bad value is reported before the missing fields. DownloadTask may omit its optional fields as
  // an object, but as an array it needs all 5 elements.
  run({
      {"float i64", create, with(kCreate, {{"memoryMinMb", 4096.0}}), "invalid type: floating point `4096.0`, expected i64"},
      {"string i64", create, with(kCreate, {{"memoryMinMb", "4096"}}), R"(invalid type: string "4096", expected i64)"},
      {"i64 -1", create, with(kCreate, {{"memoryMinMb", -1}}), "ok"},
      {"i64 max", create, R"({"name":"A","minecraftVersion":"1","loader":"v","memoryMinMb":9223372036854775807,"memoryMaxMb":-9223372036854775808})", "ok"},
      {"i64 max+1", create, R"({"memoryMinMb":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
      {"beyond u64", create, R"({"memoryMinMb":18446744073709551616})", "invalid type: floating point `1.8446744073709552e19`, expected i64"},
      {"bool", create, with(kCreate, {{"memoryMinMb", true}}), "invalid type: boolean `true`, expected i64"},
      {"array", create, with(kCreate, {{"memoryMinMb", {1}}}), "invalid type: sequence, expected i64"},
      {"map", create, with(kCreate, {{"memoryMinMb", {{"a", 1}}}}), "invalid type: map, expected i64"},
      {"escapes in found", create, R"({"memoryMinMb":"a\"b\\c\n\t\u0001\u00e4"})", "invalid type: string \"a\\\"b\\\\c\\n\\t\\u{1}\xc3\xa4\", expected i64"},
      {"u32 0", launch, with(kLaunch, {{"minMemoryMb", 0}}), "ok"},
      {"u32 max", launch, with(kLaunch, {{"maxMemoryMb", 4294967295u}}), "ok"},
      {"u32 max+1", launch, with(kLaunch, {{"maxMemoryMb", 4294967296u}}), "invalid value: integer `4294967296`, expected u32"},
      {"u32 -1", launch, with(kLaunch, {{"maxMemoryMb", -1}}), "invalid value: integer `-1`, expected u32"},
      {"launch empty", launch, "{}", "missing field `versionId`"},
      {"no java path", launch, with(kLaunch, {{"javaPathOverride", "<absent>"}}), "missing field `javaPathOverride`"},
      {"java path null", launch, with(kLaunch, {{"javaPathOverride", nullptr}}), "invalid type: null, expected a string"},
      {"update form", update, kUpdate, "ok"},
      {"update empty", update, "{}", "missing field `id`"},
      {"update icon null", update, with(kUpdate, {{"icon", nullptr}}), "invalid type: null, expected a string"},
      {"no jvm args", update, with(kUpdate, {{"extraJvmArgs", "<absent>"}}), "missing field `extraJvmArgs`"},
      {"jvm args null", update, with(kUpdate, {{"extraJvmArgs", nullptr}}), "invalid type: null, expected a sequence"},
      {"jvm args string", update, with(kUpdate, {{"extraJvmArgs", "-Xmx"}}), R"(invalid type: string "-Xmx", expected a sequence)"},
      {"game args number", update, with(kUpdate, {{"extraGameArgs", {1}}}), "invalid type: integer `1`, expected a string"},
      {"width float", update, with(kUpdate, {{"resolutionWidth", 1920.0}}), "invalid type: floating point `1920.0`, expected i64"},
      {"no resolution", update, with(kUpdate, {{"resolutionWidth", "<absent>"}, {"resolutionHeight", "<absent>"}}), "ok"},
      {"update array of 13", update, positional<UpdateInstanceRequest>(kUpdate, 13), "invalid length 13, expected struct UpdateInstanceRequest with 14 elements"},
      {"task empty", task, "{}", "missing field `url`"},
      {"task minimal", task, R"({"url":"u","dest":"/d"})", "ok"},
      {"dest number", task, R"({"url":"u","dest":5})", "invalid type: integer `5`, expected path string"},
      {"size -1", task, R"({"url":"u","dest":"d","expectedSize":-1})", "invalid value: integer `-1`, expected u64"},
      {"task array", task, R"(["u","d",null,null,7])", "ok"},
      {"task short array", task, R"(["u","d"])", "invalid length 2, expected struct DownloadTask with 5 elements"},
  });
}

TEST(ReadArguments, TaskList) {
  // Gives the number of tasks read, so an accepted list is recognised by its count and a rejected
  // one by its message.
  auto tasks = [](const nlohmann::json& v) {
    try {
      return std::to_string(read_download_tasks(v).size());
    } catch (const orv::Error& e) {
      return std::string(e.what());
    }
  };
  // Each element may be an object or a positional array, and the two forms can be mixed in one
  // list. One bad element fails the whole list, even after a good one.
  run({
      {"empty", tasks, "[]", "0"},
      {"two", tasks, R"([{"url":"u","dest":"d"},["u2","d2",null,null,null]])", "2"},
      {"not a list", tasks, R"({"url":"u","dest":"d"})", "invalid type: map, expected a sequence"},
      {"second bad", tasks, R"([{"url":"u","dest":"d"},5])", "invalid type: integer `5`, expected struct DownloadTask"},
  });
}

// For search parameters a list may be absent but not null, whereas the modId of a mod update may
// be either. Key names are case-sensitive: Limit counts as an unknown key and is ignored, which
// leaves limit missing.
TEST(ReadArguments, CatalogueAndUpdateRecords) {
  auto search = reads<SearchParams>();
  auto cf = reads<CurseForgeSearchParams>();
  auto mod = reads<ModUpdateInfo>();
  auto pack = reads<ModpackUpdateInfo>();
  // The row with a bad index and a bad limit reports the index, since the keys are read in sorted
  // order. With offset and index both absent, offset is named because it is declared first.
  std::vector<Case> cases = {
      {"search empty", search, "{}", "missing field `query`"},
      {"cf empty", cf, "{}", "missing field `query`"},
      {"mod empty", mod, "{}", "missing field `filename`"},
      {"pack empty", pack, "{}", "missing field `source`"},
      {"no lists", search, with(kSearch, {{"loaders", "<absent>"}, {"gameVersions", "<absent>"}, {"categories", "<absent>"}}), "ok"},
      {"loaders null", search, with(kSearch, {{"loaders", nullptr}}), "invalid type: null, expected a sequence"},
      {"no offset, index", search, with(kSearch, {{"offset", "<absent>"}, {"index", "<absent>"}}), "missing field `offset`"},
      {"limit max", search, with(kSearch, {{"limit", 4294967295u}}), "ok"},
      {"limit max+1", search, with(kSearch, {{"limit", 4294967296u}}), "invalid value: integer `4294967296`, expected u32"},
      {"limit -1", search, with(kSearch, {{"limit", -1}}), "invalid value: integer `-1`, expected u32"},
      {"limit float", search, with(kSearch, {{"limit", 20.0}}), "invalid type: floating point `20.0`, expected u32"},
      {"limit null", search, with(kSearch, {{"limit", nullptr}}), "invalid type: null, expected u32"},
      {"Limit", search, with(kSearch, {{"limit", "<absent>"}, {"Limit", 20}}), "missing field `limit`"},
      {"page", search, with(kSearch, {{"page", 2}}), "ok"},
      {"index before limit", search, with(kSearch, {{"index", 5}, {"limit", true}}), "invalid type: integer `5`, expected a string"},
      {"params null", search, "null", "invalid type: null, expected struct SearchParams"},
      {"cf no game version", cf, with(kCfSearch, {{"gameVersion", "<absent>"}}), "missing field `gameVersion`"},
      {"cf game version empty", cf, kCfSearch, "ok"},
      {"mod id null", mod, kModUpdate, "ok"},
      {"mod id absent", mod, with(kModUpdate, {{"modId", "<absent>"}}), "ok"},
      {"mod array of 9", mod, positional<ModUpdateInfo>(kModUpdate, 9), "invalid length 9, expected struct ModUpdateInfo with 10 elements"},
      {"mod array of 10", mod, positional<ModUpdateInfo>(kModUpdate, 10), "ok"},
      {"mod array of 11", mod, positional<ModUpdateInfo>(kModUpdate, 11), "invalid length 11, expected fewer elements in array"},
      {"pack no changelog", pack, kPackUpdate, "ok"},
      {"pack array of 6", pack, positional<ModpackUpdateInfo>(kPackUpdate, 6), "invalid length 6, expected struct ModpackUpdateInfo with 7 elements"},
  };
  // SearchParams by position: the lists may run off the end, `limit` may not.
  const char* search_lengths[] = {"0", "1", "5", "5", "5", "5", "6", "7"};
  // The number in the message is the position where reading stopped, not always the array's
  // length. With 2 elements the three lists at positions 2 to 4 default to empty, and reading
  // stops at limit, position 5, so the message says 5. With 1 element it already stops at
  // projectType and says 1.
  for (std::size_t n = 0; n <= 9; ++n) {
    // Eight elements fit exactly. The ninth is the "extra" filler from positional(), which gives
    // the message for a surplus.
    std::string want = n < 8 ? fmt::format("invalid length {}, expected struct SearchParams with 8 elements", search_lengths[n])
                     : n == 8 ? "ok" : "invalid length 9, expected fewer elements in array";
    cases.push_back({"search array", search, positional<SearchParams>(kSearch, n), want});
  }
  // This record has no fields that may run off the end, so the reported length equals n for each
  // length from 0 to 6.
  for (std::size_t n = 0; n < 7; ++n) {
    cases.push_back({"cf array", cf, positional<CurseForgeSearchParams>(kCfSearch, n),
                     fmt::format("invalid length {}, expected struct CurseForgeSearchParams with 7 elements", n)});
  }
  run(cases);
}

// The tables above look only at success or message; here the values themselves are compared, to
// show that each one lands in the right member.
TEST(ReadArguments, Values) {
  // The later name wins, and the absent loaderVersion and icon become nullopt. A negative minimum
  // is kept as it is: reading checks types and integer ranges, not whether the amounts make sense.
  auto c = json::from_value<CreateInstanceRequest>(parse(
      R"({"name":"x","minecraftVersion":"1.20.1","loader":"fabric","memoryMinMb":-512,"memoryMaxMb":256,"name":"later"})"));
  EXPECT_EQ(c, (CreateInstanceRequest{"later", "1.20.1", "fabric", std::nullopt, -512, 256, std::nullopt}));

  // The array's values follow the declaration order, with the three lists between the project type
  // and the limit.
  auto s = json::from_value<SearchParams>(parse(R"(["q","mod",["fabric"],[],["x"],10,20,"newest"])"));
  EXPECT_EQ(s, (SearchParams{"q", "mod", {"fabric"}, {}, {"x"}, 10, 20, "newest"}));
  // An absent list reads as an empty one, not as an error.
  auto lists = json::from_value<SearchParams>(parse(with(kSearch, {{"loaders", "<absent>"}})));
  EXPECT_TRUE(lists.loaders.empty());

  // expectedSha1 is null and the other optional text is left out; both end as nullopt, so the two
  // forms cannot be told apart afterwards.
  auto t = read_download_tasks(parse(R"([{"url":"u","dest":"/a/b","expectedSha1":null,"expectedSize":7}])"));
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0], (DownloadTask{"u", "/a/b", std::nullopt, std::nullopt, 7}));

  // The keys are camelCase in the JSON and snake_case in the struct. The two resolution fields are
  // independent: the height is set to 1080 while the null width stays empty.
  auto u = json::from_value<UpdateInstanceRequest>(parse(kUpdate));
  EXPECT_EQ(u.extra_game_args, std::vector<std::string>{"--demo"});
  EXPECT_EQ(u.resolution_height, 1080);
  EXPECT_FALSE(u.resolution_width);
}

}  // namespace
}  // namespace orv::records
