// The CurseForge client against a loopback stand-in: the exact requests with and without a
// key, the code tables, the caches by a clock the test moves, the error texts, and the
// record and envelope rules over real answers.
#include "core/curseforge/client.hpp"

#include "core/http/error.hpp"
#include "core/runtime/runtime.hpp"
#include "support/fake_clock.hpp"
#include "support/http_failure.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_http_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <string>

namespace orv::core::curseforge {
namespace {

using namespace std::chrono_literals;
using records::CurseForgeFile;
using records::CurseForgeSearchParams;
using test::Reply;
using ::testing::HasSubstr;
using Json = nlohmann::ordered_json;

CurseForgeSearchParams search(std::string query, std::string game_version = "1.20.1", std::string loader = "forge") {
  return {.query = std::move(query),
          .project_type = "mod",
          .game_version = std::move(game_version),
          .loader = std::move(loader),
          .limit = 20,
          .offset = 0,
          .sort = "popularity"};
}

Json files_answer(int count, const std::vector<int>& unavailable) {
  const Json real = Json::parse(test::test_data("curseforge/api/mod_files_420561.json"));
  Json answer = {{"data", Json::array()}, {"pagination", real["pagination"]}};
  for (int i = 0; i < count; ++i) {
    Json file = real["data"][0];
    file["id"] = 1000 + i;
    file["isAvailable"] = std::find(unavailable.begin(), unavailable.end(), i) == unavailable.end();
    answer["data"].push_back(file);
  }
  return answer;
}

class CurseForgeClientTest : public ::testing::Test {
 protected:
  CurseForgeClientTest() {
    server_.on("/v1/cf/mods/search", Reply::json(test::test_data("curseforge/api/search_mods_mclogs.json")));
    server_.on("/v1/cf/mods/420561", Reply::json(test::test_data("curseforge/api/mod_420561.json")));
    server_.on("/v1/cf/mods/420561/files", Reply::json(test::test_data("curseforge/api/mod_files_420561.json")));
    const Json files = Json::parse(test::test_data("curseforge/api/mod_files_420561.json"));
    server_.on("/v1/cf/mods/420561/files/8946029", Reply::json(Json{{"data", files["data"][0]}}.dump()));
  }

  template <class T>
  T run(runtime::Task<T> task) {
    return rt_.block_on(std::move(task));
  }
  template <class T>
  http::HttpError failure(runtime::Task<T> task) {
    return test::http_failure(rt_, std::move(task));
  }
  const test::RecordedRequest last() const { return server_.requests().back(); }

  test::TestHttpServer server_;
  test::FakeClock clock_;
  http::HttpClient http_;
  http::Endpoints endpoints_ = http::Endpoints{}.at_origin(server_.base_url());
  CurseForgeClient client_{http_, endpoints_, std::nullopt, clock_.source()};
  runtime::Runtime rt_{{.workers = 2, .blocking_threads = 4}};
};

TEST_F(CurseForgeClientTest, SearchSendsItsPairsInOrder) {
  CurseForgeSearchParams no_filters = search("jei", "", "");
  CurseForgeSearchParams empty = search("", "", "NeoForge");  // no code: no modLoaderType
  CurseForgeSearchParams blanks = search("ice and fire", "", "neoforge");
  blanks.project_type = "modpack";
  blanks.limit = 0;
  blanks.offset = 4294967295;
  blanks.sort = "Featured";
  struct Case {
    CurseForgeSearchParams params;
    std::string target;
  } cases[] = {
      {search("jei"),
       "/v1/cf/mods/search?gameId=432&classId=6&searchFilter=jei&pageSize=20&index=0&sortField=2&sortOrder=desc"
       "&gameVersion=1.20.1&modLoaderType=1"},
      {no_filters, "/v1/cf/mods/search?gameId=432&classId=6&searchFilter=jei&pageSize=20&index=0&sortField=2&sortOrder=desc"},
      {empty, "/v1/cf/mods/search?gameId=432&classId=6&searchFilter=&pageSize=20&index=0&sortField=2&sortOrder=desc"},
      {blanks,
       "/v1/cf/mods/search?gameId=432&classId=4471&searchFilter=ice+and+fire&pageSize=0&index=4294967295&sortField=6"
       "&sortOrder=desc&modLoaderType=6"},
  };
  for (const auto& c : cases) {
    const auto page = run(client_.search_mods(c.params));
    EXPECT_EQ(last().target, c.target);
    EXPECT_FALSE(last().has_header("x-api-key"));
    ASSERT_EQ(page.data.size(), 2u);
    EXPECT_EQ(page.data[0].slug, "mclo-gs");
    EXPECT_EQ(page.total_count, 2u);
  }

  // "mod" and "" are both class 6: one entry. "Forge" and "" send the same request but
  // are two keys.
  CurseForgeSearchParams untyped = search("jei");
  untyped.project_type = "";
  run(client_.search_mods(untyped));
  EXPECT_EQ(server_.count("/v1/cf/mods/search"), 4u);
  CurseForgeSearchParams capital = search("jei", "1.20.1", "Forge"), none = search("jei", "1.20.1", "");
  run(client_.search_mods(capital));
  run(client_.search_mods(none));
  EXPECT_EQ(server_.count("/v1/cf/mods/search"), 6u);
  EXPECT_EQ(server_.requests()[4].target, server_.requests()[5].target);
}

TEST_F(CurseForgeClientTest, AKeyGoesToTheOfficialApiInItsHeaderOnly) {
  server_.on("/v1/mods/search", Reply::json(test::test_data("curseforge/api/search_mods_mclogs.json")));
  server_.on("/v1/mods/7", Reply::json("{}", 403));
  EXPECT_EQ(client_.base_url(), endpoints_.curseforge_proxy);

  const std::string key = "$2a$10$secret-key";
  CurseForgeClient keyed(http_, endpoints_, key, clock_.source());
  EXPECT_EQ(keyed.base_url(), server_.url("/v1"));
  test::LogCapture logs;
  run(keyed.search_mods(search("jei", "", "")));
  EXPECT_EQ(last().target,
            "/v1/mods/search?gameId=432&classId=6&searchFilter=jei&pageSize=20&index=0&sortField=2&sortOrder=desc");
  EXPECT_EQ(last().header("x-api-key"), key);
  const auto refused = failure(keyed.get_mod(7));
  EXPECT_EQ(std::string(refused.what()), "HTTP status client error (403 Forbidden) for url (" + server_.url("/v1/mods/7") + ")");
  EXPECT_EQ(last().header("x-api-key"), key);
  EXPECT_FALSE(logs.contains("secret-key"));

  // Presence decides: an empty key still selects the official API and is sent.
  CurseForgeClient empty_key(http_, endpoints_, std::string(), clock_.source());
  run(empty_key.search_mods(search("jei", "", "")));
  EXPECT_TRUE(last().target.starts_with("/v1/mods/search?"));
  EXPECT_EQ(server_.count("/v1/cf/mods/search"), 0u);
}

TEST_F(CurseForgeClientTest, CodeTables) {
  struct Case {
    std::string text;
    std::uint32_t sort, loader, class_id;
  } cases[] = {
      {"featured", 1, 0, 6},  {"popularity", 2, 0, 6}, {"updated", 3, 0, 6},   {"name", 4, 0, 6},
      {"author", 5, 0, 6},    {"Featured", 6, 0, 6},   {"", 6, 0, 6},          {"forge", 6, 1, 6},
      {"fabric", 6, 4, 6},    {"quilt", 6, 5, 6},      {"neoforge", 6, 6, 6},  {"NeoForge", 6, 0, 6},
      {"Forge", 6, 0, 6},     {"vanilla", 6, 0, 6},    {"mod", 6, 0, 6},       {"modpack", 6, 0, 4471},
      {"modpacks", 6, 0, 6},  {"resourcepack", 6, 0, 12}, {"shader", 6, 0, 6552}, {"Shader", 6, 0, 6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sort_to_sort_field(c.text), c.sort) << c.text;
    EXPECT_EQ(loader_to_mod_loader_type(c.text), c.loader) << c.text;
    EXPECT_EQ(project_type_to_class_id(c.text), c.class_id) << c.text;
  }
}

TEST_F(CurseForgeClientTest, TheSha1AndTheAvailableFiles) {
  using records::CurseForgeHash;
  struct Case {
    std::vector<CurseForgeHash> hashes;
    std::optional<std::string> sha1;
  } cases[] = {
      {{{"c5b26ce87cbcb04c0eae7e5d6e153e92", 2}, {"8B7833E7A63352C697BCEAC5CA29A80BF2FFBB31", 1}, {"ffff", 1}},
       "8b7833e7a63352c697bceac5ca29a80bf2ffbb31"},  // the first SHA-1, lower-cased
      {{{"c5b26ce87cbcb04c0eae7e5d6e153e92", 2}}, std::nullopt},
      {{}, std::nullopt},
      {{{"", 1}}, std::nullopt},
      {{{"abc", 3}}, std::nullopt},
  };
  for (const auto& c : cases) {
    CurseForgeFile file;
    file.hashes = c.hashes;
    EXPECT_EQ(curseforge_file_sha1(file), c.sha1);
  }

  auto file = [](std::uint64_t id, bool available) {
    CurseForgeFile f;
    f.id = id;
    f.is_available = available;
    return f;
  };
  const auto kept = retain_available_files({file(1, true), file(2, false), file(3, true)});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].id, 1u);
  EXPECT_EQ(kept[1].id, 3u);
  EXPECT_TRUE(retain_available_files({file(4, false)}).empty());
}

TEST_F(CurseForgeClientTest, AModIsFetchedAgainAnHourAfterItWasStored) {
  const auto mod = run(client_.get_mod(420561));
  EXPECT_EQ(mod.slug, "mclo-gs");
  EXPECT_EQ(last().target, "/v1/cf/mods/420561");
  for (int i = 1; i < 6; ++i) {
    clock_.advance(10min);
    EXPECT_EQ(run(client_.get_mod(420561)), mod);
  }
  EXPECT_EQ(server_.count("/v1/cf/mods/420561"), 1u);
  clock_.advance(10min);  // one hour after the store, though read 10 minutes ago
  EXPECT_EQ(run(client_.get_mod(420561)), mod);
  EXPECT_EQ(server_.count("/v1/cf/mods/420561"), 2u);

  // Searches live 5 minutes.
  run(client_.search_mods(search("jei")));
  clock_.advance(4min);
  run(client_.search_mods(search("jei")));
  EXPECT_EQ(server_.count("/v1/cf/mods/search"), 1u);
  clock_.advance(1min);
  run(client_.search_mods(search("jei")));
  EXPECT_EQ(server_.count("/v1/cf/mods/search"), 2u);
}

TEST_F(CurseForgeClientTest, FileListsKeepTheAvailableFilesForTenMinutes) {
  server_.on("/v1/cf/mods/612/files", Reply::json(files_answer(50, {0, 17, 49}).dump()));
  const auto files = run(client_.get_mod_files(612, "1.20.1", "forge"));
  EXPECT_EQ(last().target, "/v1/cf/mods/612/files?pageSize=50&gameVersion=1.20.1&modLoaderType=1");
  ASSERT_EQ(files.size(), 47u);
  EXPECT_EQ(files.front().id, 1001u);
  EXPECT_EQ(files.back().id, 1048u);
  clock_.advance(9min);
  EXPECT_EQ(run(client_.get_mod_files(612, "1.20.1", "forge")), files);
  EXPECT_EQ(server_.count("/v1/cf/mods/612/files"), 1u);
  clock_.advance(1min);
  EXPECT_EQ(run(client_.get_mod_files(612, "1.20.1", "forge")).size(), 47u);
  EXPECT_EQ(server_.count("/v1/cf/mods/612/files"), 2u);

  // The filters are sent only when they say something; each loader text is its own key.
  run(client_.get_mod_files(612, "", ""));
  EXPECT_EQ(last().target, "/v1/cf/mods/612/files?pageSize=50");
  run(client_.get_mod_files(612, "", "NeoForge"));
  EXPECT_EQ(last().target, "/v1/cf/mods/612/files?pageSize=50");
  EXPECT_EQ(server_.count("/v1/cf/mods/612/files"), 4u);

  // Nothing available is an empty list, stored like any other.
  server_.on("/v1/cf/mods/9/files", Reply::json(files_answer(2, {0, 1}).dump()));
  EXPECT_TRUE(run(client_.get_mod_files(9, "", "")).empty());
  EXPECT_TRUE(run(client_.get_mod_files(9, "", "")).empty());
  EXPECT_EQ(server_.count("/v1/cf/mods/9/files"), 1u);

  // The single file is asked every time.
  const CurseForgeFile one = run(client_.get_mod_file(420561, 8946029));
  EXPECT_EQ(one.id, 8946029u);
  EXPECT_EQ(run(client_.get_mod_file(420561, 8946029)), one);
  EXPECT_EQ(server_.count("/v1/cf/mods/420561/files/8946029"), 2u);
  EXPECT_EQ(client_.cache_sizes().files, 4u);
}

TEST_F(CurseForgeClientTest, FailuresShowTheWholeAddressAndAreNotStored) {
  auto closing = [](Reply r) {
    r.headers.emplace_back("Connection", "close");
    return r;
  };
  server_.on("/v1/cf/mods/search", closing(Reply::json(R"({"error":"none"})", 404)));
  server_.on("/v1/cf/mods/5", closing(Reply::json(test::test_data("curseforge/api/mod_420561.json"), 503)));
  server_.on("/v1/cf/mods/6", closing(Reply::text("<!doctype html><html><body>CurseForge</body></html>")));

  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(std::string(failure(client_.search_mods(search("ice and fire", "", ""))).what()),
              "HTTP status client error (404 Not Found) for url (" + server_.base_url() +
                  "/v1/cf/mods/search?gameId=432&classId=6&searchFilter=ice+and+fire&pageSize=20&index=0&sortField=2"
                  "&sortOrder=desc)");
  }
  EXPECT_EQ(server_.count("/v1/cf/mods/search"), 2u);
  EXPECT_EQ(std::string(failure(client_.get_mod(5)).what()),
            "HTTP status server error (503 Service Unavailable) for url (" + server_.url("/v1/cf/mods/5") + ")");
  EXPECT_EQ(std::string(failure(client_.get_mod(6)).what()), "error decoding response body");
  EXPECT_EQ(client_.cache_sizes().search, 0u);
  EXPECT_EQ(client_.cache_sizes().mod, 0u);

  const std::string base = server_.base_url();
  server_.stop();
  EXPECT_EQ(std::string(failure(client_.get_mod_file(1, 2)).what()),
            "error sending request for url (" + base + "/v1/cf/mods/1/files/2)");
}

// The real answers edited: read, or the decode error whose cause is the reader's message.
TEST_F(CurseForgeClientTest, RecordAndEnvelopeRules) {
  using Edit = std::function<void(Json&)>;
  struct Case {
    std::string what;
    std::string answer;  // "search", "mod", "files" or "file"
    Edit edit;
    std::string cause;        // empty: read
    std::string suffix = "";  // appended to the body
  };
  const auto first_mod = [](Json& a) -> Json& { return a["data"][0]; };
  const auto arrays = [](int levels) {  // [[...[]...]]
    Json deep = Json::array();
    for (int i = 1; i < levels; ++i) deep = Json::array({deep});
    return deep;
  };
  const Case cases[] = {
      {"authors null", "search", [&](Json& a) { first_mod(a)["authors"] = nullptr; }, "invalid type: null, expected a sequence"},
      {"no authors", "search", [&](Json& a) { first_mod(a).erase("authors"); }, "missing field `authors`"},
      {"no latestFilesIndexes", "mod", [](Json& a) { a["data"].erase("latestFilesIndexes"); }, ""},
      {"latestFilesIndexes null", "mod", [](Json& a) { a["data"]["latestFilesIndexes"] = nullptr; },
       "invalid type: null, expected a sequence"},
      {"fileName for filename", "mod",
       [](Json& a) {
         Json& entry = a["data"]["latestFilesIndexes"][0];
         entry["fileName"] = entry["filename"];
         entry.erase("filename");
       },
       "missing field `filename`"},
      {"id as a string", "mod", [](Json& a) { a["data"]["id"] = "420561"; }, "invalid type: string \"420561\", expected u64"},
      {"classId too large", "search", [&](Json& a) { first_mod(a)["classId"] = 4294967296LL; }, "expected u32"},
      {"no pagination", "search", [](Json& a) { a.erase("pagination"); }, "missing field `pagination`"},
      {"pagination without totalCount", "search", [](Json& a) { a["pagination"].erase("totalCount"); },
       "missing field `totalCount`"},
      {"files data null", "files", [](Json& a) { a["data"] = nullptr; }, "invalid type: null, expected a sequence"},
      {"one file for the list", "files", [](Json& a) { a["data"] = a["data"][0]; }, "expected a sequence"},
      {"a list for the one file", "file", [](Json& a) { a["data"] = Json::array({a["data"]}); }, "invalid type: map, expected u64"},
      {"file without isAvailable", "files", [](Json& a) { a["data"][1].erase("isAvailable"); }, "missing field `isAvailable`"},
      {"file without releaseType", "files", [](Json& a) { a["data"][0].erase("releaseType"); }, "missing field `releaseType`"},
      {"hashes null", "file", [](Json& a) { a["data"]["hashes"] = nullptr; }, "invalid type: null, expected a sequence"},
      {"no hashes, algo 3, empty dates", "files",
       [](Json& a) {
         a["data"][0].erase("hashes");
         a["data"][1]["hashes"] = Json::array({Json{{"value", "x"}, {"algo", 3}}});
         a["data"][1]["fileDate"] = "";
       },
       ""},
      // In the envelope object: 128 levels in all, then 127.
      {"deeper than 127", "mod", [&](Json& a) { a["extra"] = arrays(127); }, "recursion limit exceeded"},
      {"127 deep", "mod", [&](Json& a) { a["extra"] = arrays(126); }, ""},
      {"a trailing character", "mod", [](Json&) {}, "trailing characters", "x"},
      {"a trailing line break", "file", [](Json&) {}, "", "\n"},
      {"blanks around", "search", [](Json&) {}, "", " \t\r\n"},
  };
  const Json originals[] = {Json::parse(test::test_data("curseforge/api/search_mods_mclogs.json")),
                            Json::parse(test::test_data("curseforge/api/mod_420561.json")),
                            Json::parse(test::test_data("curseforge/api/mod_files_420561.json"))};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::uint64_t id = 100 + i;
    Json answer = c.answer == "search" ? originals[0] : c.answer == "mod" ? originals[1] : originals[2];
    if (c.answer == "file") answer = Json{{"data", answer["data"][0]}};
    c.edit(answer);
    const Reply reply = Reply::json(answer.dump() + c.suffix);
    std::function<void()> read;
    std::function<http::HttpError()> fail;
    if (c.answer == "search") {
      server_.on("/v1/cf/mods/search", reply);
      const CurseForgeSearchParams params = search("case" + std::to_string(i));
      read = [&, params] { EXPECT_EQ(run(client_.search_mods(params)).data.size(), 2u) << c.what; };
      fail = [&, params] { return failure(client_.search_mods(params)); };
    } else if (c.answer == "mod") {
      server_.on("/v1/cf/mods/" + std::to_string(id), reply);
      read = [&, id] { EXPECT_EQ(run(client_.get_mod(id)).id, 420561u) << c.what; };
      fail = [&, id] { return failure(client_.get_mod(id)); };
    } else if (c.answer == "files") {
      server_.on("/v1/cf/mods/" + std::to_string(id) + "/files", reply);
      read = [&, id] { EXPECT_EQ(run(client_.get_mod_files(id, "", "")).size(), 2u) << c.what; };
      fail = [&, id] { return failure(client_.get_mod_files(id, "", "")); };
    } else {
      server_.on("/v1/cf/mods/" + std::to_string(id) + "/files/1", reply);
      read = [&, id] { EXPECT_EQ(run(client_.get_mod_file(id, 1)).id, 8946029u) << c.what; };
      fail = [&, id] { return failure(client_.get_mod_file(id, 1)); };
    }
    if (c.cause.empty()) {
      read();
    } else {
      const http::HttpError e = fail();
      EXPECT_EQ(std::string(e.what()), "error decoding response body") << c.what;
      EXPECT_THAT(e.cause(), HasSubstr(c.cause)) << c.what;
    }
  }
}

}  // namespace
}  // namespace orv::core::curseforge
