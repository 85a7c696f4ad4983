// Written forms: exact compact texts of the result, channel and update records.
#include "records/catalogue.hpp"
#include "records/download.hpp"
#include "records/loader.hpp"
#include "records/results.hpp"

#include <gtest/gtest.h>

namespace orv::records {
namespace {

using namespace std::chrono;

// Each text is compared whole, so key order and the lack of spaces are part of the check. An empty
// optional is written as null, not left out, while a poll or download status carries only the keys
// of its own state: `pending` has nothing beside `status`, `failed` adds `reason`.
TEST(WriteRecords, Texts) {
  AuthProfile profile;
  // Byte i holds the value i, so the written id counts from 00 to 0f and a swapped byte or
  // misplaced dash shows.
  for (std::uint8_t i = 0; i < 16; ++i) profile.id.bytes[i] = i;
  profile.username = "Steve";
  profile.mc_uuid = "069a79f444e94726a5befca90e38aaf5";
  profile.is_active = true;
  profile.expires_at = sys_days{year{2025} / 6 / 1} + 10h;

  struct Case {
    const char* what;
    std::string got;
    std::string want;
  } cases[] = {
      {"batch", json::to_json(BatchResult{3, {}}), R"({"successes":3,"failures":[]})"},
      {"batch failures", serialize_batch_result(BatchResult{1, {{"u", "Download failed: 404"}}}),
       R"({"successes":1,"failures":[{"url":"u","reason":"Download failed: 404"}]})"},
      {"mod file untracked", json::to_json(ModFile{"a.jar", "local", std::nullopt}),
       R"({"filename":"a.jar","source":"local","modId":null})"},
      {"mod file tracked", json::to_json(ModFile{"a.jar", "modrinth", "m1"}),
       R"({"filename":"a.jar","source":"modrinth","modId":"m1"})"},
      {"installed mod", json::to_json(InstalledMod{"1", "i", "p", "v", "f.jar", std::nullopt, "modrinth", "2025-01-01"}),
       R"({"id":"1","instanceId":"i","projectId":"p","versionId":"v","filename":"f.jar","sha512":null,"source":"modrinth","installedAt":"2025-01-01"})"},
      {"profile", json::to_json(profile),
       R"({"id":"00010203-0405-0607-0809-0a0b0c0d0e0f","username":"Steve","mcUuid":"069a79f444e94726a5befca90e38aaf5","avatarUrl":"","isActive":true,"expiresAt":"2025-06-01T10:00:00Z"})"},
      {"device code", json::to_json(DeviceCodeInfo{"dc", "ABCD-EFGH", "https://www.microsoft.com/link", 900, 5, "Go"}),
       R"({"deviceCode":"dc","userCode":"ABCD-EFGH","verificationUri":"https://www.microsoft.com/link","expiresIn":900,"interval":5,"message":"Go"})"},
      {"poll pending", json::to_json(PollAuthResult::pending()), R"({"status":"pending"})"},
      {"poll complete", json::to_json(PollAuthResult::complete(profile)),
       R"({"status":"complete","profile":{"id":"00010203-0405-0607-0809-0a0b0c0d0e0f","username":"Steve","mcUuid":"069a79f444e94726a5befca90e38aaf5","avatarUrl":"","isActive":true,"expiresAt":"2025-06-01T10:00:00Z"}})"},
      {"poll error", json::to_json(PollAuthResult::error("Device \"code\" expired")),
       R"({"status":"error","message":"Device \"code\" expired"})"},
      {"loader version", json::to_json(LoaderVersion{"0.15.0", false}), R"({"version":"0.15.0","stable":false})"},
      {"log line", json::to_json(LogLine{LogSource::stderr_stream, "x"}), R"({"source":"stderr","line":"x"})"},
      {"archive", json::to_json(ArchiveProgress{0, 0}), R"({"current":0,"total":0})"},
      {"empty lists", json::to_json(std::vector<InstalledMod>{}) + json::to_json(std::vector<LoaderVersion>{}), "[][]"},
      {"escapes", json::to_json(FailedDownload{"\"\\\n\t", "\x01\x1f\b\f\r\xc3\xa4/"}),
       "{\"url\":\"\\\"\\\\\\n\\t\",\"reason\":\"\\u0001\\u001f\\b\\f\\r\xc3\xa4/\"}"},
      {"invalid utf-8 replaced", json::to_json(std::string("a\xff")), "\"a\xef\xbf\xbd\""},
      {"no update", json::to_json(std::optional<ModpackUpdateInfo>{}), "null"},
      {"progress failed",
       download_progress_to_json({"u", "/d/a b", DownloadStatus::failed("IO error: x"), 0, std::nullopt}),
       R"({"url":"u","dest":"/d/a b","status":{"status":"failed","reason":"IO error: x"},"downloaded":0,"total":null})"},
      {"progress downloading",
       download_progress_to_json({"u", "d", {DownloadState::downloading, ""}, 10, 20}),
       R"({"url":"u","dest":"d","status":{"status":"downloading"},"downloaded":10,"total":20})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// A path is held to more than a string is: the stray byte that a string gets replaced makes the
// whole record fail here, since a replaced byte would name another file.
TEST(WriteRecords, PathThatIsNotUtf8Fails) {
  DownloadProgress p{"u", std::filesystem::path("a\xff"), {}, 0, std::nullopt};
  // The inner handler checks the text and throws again, so EXPECT_THROW still sees the error;
  // without the rethrow it would report that nothing was thrown.
  EXPECT_THROW(
      {
        try {
          download_progress_to_json(p);
        } catch (const orv::Error& e) {
          EXPECT_STREQ(e.what(), "path contains invalid UTF-8 characters");
          throw;
        }
      },
      orv::Error);
}

// Counting the dashes, index 14 is the first digit of the third group, the version, and index 19
// the first of the fourth, whose two top bits are fixed to 10 and so leave 8, 9, a or b.
TEST(Uuids, RandomVersionFourAndItsForms) {
  Uuid a = Uuid::random_v4(), b = Uuid::random_v4();
  EXPECT_NE(a, b);
  std::string text = a.to_string();
  EXPECT_EQ(text[14], '4');
  EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos);
  EXPECT_EQ(Uuid::parse(text), a);
  EXPECT_EQ(Uuid::parse(a.to_hex()), a);
  // Capital letters are accepted on reading and come out small.
  EXPECT_EQ(Uuid::parse("069A79F4-44E9-4726-A5BE-FCA90E38AAF5")->to_hex(), "069a79f444e94726a5befca90e38aaf5");
}

// The fraction has no digits, three, six or nine, the fewest of these that lose nothing: 100 ms is
// `.100` and not `.1`, and one microsecond needs six.
TEST(WriteRecords, TimeFractions) {
  auto base = sys_days{year{2025} / 6 / 1} + 10h;
  struct Case {
    // Each row converts without a cast, which chrono allows only if Timestamp counts in
    // nanoseconds or finer.
    Timestamp t;
    std::string want;
  } cases[] = {
      {base, "2025-06-01T10:00:00Z"},
      {base + 123ms, "2025-06-01T10:00:00.123Z"},
      {base + 123456us, "2025-06-01T10:00:00.123456Z"},
      {base + 123456789ns, "2025-06-01T10:00:00.123456789Z"},
      {base + 100ms, "2025-06-01T10:00:00.100Z"},
      {base + 1us, "2025-06-01T10:00:00.000001Z"},
      {sys_days{year{1970} / 1 / 1} + 1ns, "1970-01-01T00:00:00.000000001Z"},
      {sys_days{year{2024} / 12 / 31} + 23h + 59min + 59s, "2024-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::format_time(c.t), c.want);
}

// The rows fix where the layout changes: 1e15 and 1e-5 are still written out in full, 1e16 and
// 1e-6 take an exponent. A whole number written in full keeps `.0`, zero keeps its sign, and no
// more digits appear than are needed to read the same double back.
TEST(WriteRecords, FloatLayout) {
  struct Case {
    double value;
    const char* want;
  } cases[] = {
      {4096.0, "4096.0"}, {0.1, "0.1"},       {-2.5, "-2.5"},         {1e15, "1000000000000000.0"},
      {1e16, "1e16"},     {1.5e16, "1.5e16"}, {1e-5, "0.00001"},      {1.25e-5, "0.0000125"},
      {1e-6, "1e-6"},     {1.5e-7, "1.5e-7"}, {123456.789, "123456.789"},
      {1.7976931348623157e308, "1.7976931348623157e308"}, {5e-324, "5e-324"},
      {0.0, "0.0"},       {-0.0, "-0.0"},     {18446744073709551616.0, "1.8446744073709552e19"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::format_float(c.value), c.want) << c.want;
}

// Quotes, backslashes, a non-ASCII letter, a tab and a control character have to come back
// unchanged after writing and parsing, and empty optionals have to return from null as empty.
TEST(WriteRecords, UpdateRecordsRoundTrip) {
  ModUpdateInfo mod{"a.jar", "curseforge", "123", std::nullopt, "v2", "Mod \"2\"", "b.jar",
                    "https://x/b.jar?q=1\\", "ab", std::nullopt};
  ModpackUpdateInfo pack{"modrinth", "p", "v1", "v2", "2.0", "https://x/p.mrpack", std::nullopt};
  ModpackUpdateInfo with_log = pack;
  with_log.changelog = "- fixed \u00e4\n- tab\t\x01";

  std::string mod_text = json::to_json(std::vector<ModUpdateInfo>{mod, mod});
  EXPECT_EQ(json::to_json(mod),
            R"({"filename":"a.jar","source":"curseforge","projectId":"123","modId":null,"latestVersionId":"v2","latestVersionName":"Mod \"2\"","latestFilename":"b.jar","downloadUrl":"https://x/b.jar?q=1\\","sha1":"ab","sha512":null})");
  // `"changelog":null}` is 17 characters, so this checks that the key comes last and is written
  // even when empty.
  EXPECT_EQ(json::to_json(pack).substr(json::to_json(pack).size() - 17), R"("changelog":null})");
  EXPECT_EQ(json::from_value<std::vector<ModUpdateInfo>>(nlohmann::json::parse(mod_text)),
            (std::vector<ModUpdateInfo>{mod, mod}));
  for (const auto& p : {pack, with_log}) {
    EXPECT_EQ(json::from_value<ModpackUpdateInfo>(nlohmann::json::parse(json::to_json(p))), p);
  }
}

}  // namespace
}  // namespace orv::records
