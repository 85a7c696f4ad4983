// The Modrinth client against a loopback stand-in: the exact requests, the caches by a
// clock the test moves, the error texts, and the record rules over real answers.
#include "core/modrinth/client.hpp"

#include "core/http/error.hpp"
#include "core/runtime/runtime.hpp"
#include "support/fake_clock.hpp"
#include "support/http_failure.hpp"
#include "support/temp_dir.hpp"
#include "support/test_http_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace orv::core::modrinth {
namespace {

using namespace std::chrono_literals;
using records::SearchParams;
using test::Reply;
using ::testing::HasSubstr;
using Json = nlohmann::ordered_json;

// Every search test starts from these values and changes only what it checks, so two calls with
// the same query are equal and share one cache entry. The offset is left alone and goes out as
// offset=0.
SearchParams mod_search(std::string query = "") {
  SearchParams p;
  p.query = std::move(query);
  p.project_type = "mod";
  p.limit = 20;
  p.index = "relevance";
  return p;
}

class ModrinthClientTest : public ::testing::Test {
 protected:
  // These are the answers for the plain cases. A test that calls on() again for one of these paths
  // gets its own answer from then on, as the failure test does for /v2/search.
  ModrinthClientTest() {
    server_.on("/v2/search", Reply::json(test::test_data("modrinth/api/search_chunky_mod.json")));
    server_.on("/v2/project/AANobbMI", Reply::json(test::test_data("modrinth/api/project_sodium.json")));
    server_.on("/v2/project/P7dR8mSH/version",
               Reply::json(test::test_data("modrinth/api/project_versions_fabric-api.json")));
  }

  template <class T>
  T run(runtime::Task<T> task) {
    return rt_.block_on(std::move(task));
  }
  template <class T>
  http::HttpError failure(runtime::Task<T> task) {
    // For calls that must fail: hands back the HttpError so that a test can compare its what(),
    // status() and cause().
    return test::http_failure(rt_, std::move(task));
  }
  // Needs at least one recorded request. A call served from the cache records none, so the target
  // seen is then still that of the request before it.
  std::string last_target() const { return server_.requests().back().target; }

  // The order of these members matters. client_ is built from server_, clock_ and http_, so they
  // must come before it, and rt_ comes last so that it is destroyed first, while the objects its
  // tasks use still exist.
  test::TestHttpServer server_;
  test::FakeClock clock_;
  http::HttpClient http_;
  ModrinthClient client_{http_, server_.url("/v2"), clock_.source()};
  runtime::Runtime rt_{{.workers = 2, .blocking_threads = 4}};
};

// Compares whole targets, so the order of the pairs, the grouping of the facets and the escaping
// are all fixed at once.
TEST_F(ModrinthClientTest, SearchSendsItsFivePairsInOrder) {
  SearchParams five = mod_search("storage mod");
  // The two versions share one facet group and so do the two loaders, but each category gets a
  // group of its own: technology and storage end up in two separate arrays.
  five.game_versions = {"1.20.1", "1.20.4"};
  five.loaders = {"fabric", "quilt"};
  five.categories = {"technology", "storage"};
  SearchParams no_type = mod_search();
  // An empty type does not drop its group; the facet is sent as "project_type:" with nothing after
  // the colon.
  no_type.project_type = "";
  no_type.index = "downloads";
  SearchParams unicode = mod_search("Höhle");
  unicode.categories = {"ü", ""};
  // The largest unsigned 32-bit value, which must go out with all its digits; passed through a
  // signed 32-bit type it would not survive.
  unicode.limit = 4294967295;
  unicode.offset = 40;

  struct Case {
    SearchParams params;
    std::string target;
  } cases[] = {
      {mod_search(), "/v2/search?query=&facets=%5B%5B%22project_type%3Amod%22%5D%5D&limit=20&offset=0&index=relevance"},
      {five,
       "/v2/search?query=storage+mod&facets=%5B%5B%22project_type%3Amod%22%5D%2C%5B%22versions%3A1.20.1%22%2C%22"
       "versions%3A1.20.4%22%5D%2C%5B%22categories%3Afabric%22%2C%22categories%3Aquilt%22%5D%2C%5B%22categories"
       "%3Atechnology%22%5D%2C%5B%22categories%3Astorage%22%5D%5D&limit=20&offset=0&index=relevance"},
      {no_type, "/v2/search?query=&facets=%5B%5B%22project_type%3A%22%5D%5D&limit=20&offset=0&index=downloads"},
      // Non-ASCII goes into the facets unescaped, as UTF-8; an empty category keeps its group.
      {unicode,
       "/v2/search?query=H%C3%B6hle&facets=%5B%5B%22project_type%3Amod%22%5D%2C%5B%22categories%3A%C3%BC%22%5D%2C"
       "%5B%22categories%3A%22%5D%5D&limit=4294967295&offset=40&index=relevance"},
  };
  for (const auto& c : cases) {
    const records::SearchResponse page = run(client_.search_projects(c.params));
    EXPECT_EQ(page.total_hits, 5u);  // read from "total_hits"
    EXPECT_EQ(last_target(), c.target);
  }
  // The four cases differ in their parameters, so each must have reached the server. Had one come
  // from the cache, the target compared above would have been an old one.
  EXPECT_EQ(server_.count("/v2/search"), 4u);
  // The same facets before percent-encoding: in the targets above %5B and %5D are the brackets,
  // %22 the quote, %3A the colon and %2C the comma.
  EXPECT_EQ(search_facets(five),
            R"([["project_type:mod"],["versions:1.20.1","versions:1.20.4"],["categories:fabric","categories:quilt"],)"
            R"(["categories:technology"],["categories:storage"]])");
}

// The clock moves only through advance(), so the ages below are exact and the test never sleeps.
TEST_F(ModrinthClientTest, SearchesComeFromTheCacheForThirtyMinutes) {
  const auto first = run(client_.search_projects(mod_search("chunky")));
  clock_.advance(10min);
  EXPECT_EQ(run(client_.search_projects(mod_search("chunky"))), first);
  EXPECT_EQ(server_.count("/v2/search"), 1u);

  // The next page, and loaders in another order, are other keys.
  SearchParams next = mod_search("chunky");
  // From here three new keys are asked for: the next page and both loader orders. With the first
  // search that makes the 4 requests counted below.
  next.offset = 20;
  run(client_.search_projects(next));
  SearchParams fq = mod_search("chunky"), qf = mod_search("chunky");
  fq.loaders = {"fabric", "quilt"};
  qf.loaders = {"quilt", "fabric"};
  run(client_.search_projects(fq));
  run(client_.search_projects(qf));
  EXPECT_EQ(server_.count("/v2/search"), 4u);

  // The hit at 10 minutes must not have renewed the entry: counted from that hit it would be only
  // 21 minutes old and still be served.
  clock_.advance(21min);  // 31 min after the first store
  EXPECT_EQ(run(client_.search_projects(mod_search("chunky"))), first);
  EXPECT_EQ(server_.count("/v2/search"), 5u);

  // 201 different queries on top of the entries already there go past the limit of 200. The check
  // is an upper bound, so it does not fix how many entries are dropped at a time or which ones.
  for (int i = 0; i < 201; ++i) run(client_.search_projects(mod_search("q" + std::to_string(i))));
  EXPECT_LE(client_.cache_sizes().search, 200u);
}

TEST_F(ModrinthClientTest, AProjectIsFetchedAgainADayAfterItWasStored) {
  const records::ModrinthProject sodium = run(client_.get_project("AANobbMI"));
  EXPECT_EQ(sodium.id, "AANobbMI");
  EXPECT_EQ(last_target(), "/v2/project/AANobbMI");
  // Reads the entry at each hour from 1 to 23. All are hits, and none may extend its life, or the
  // fetch expected at hour 24 would not happen.
  for (int hour = 1; hour < 24; ++hour) {
    clock_.advance(1h);
    EXPECT_EQ(run(client_.get_project("AANobbMI")), sodium);
  }
  EXPECT_EQ(server_.count("/v2/project/AANobbMI"), 1u);
  // Now exactly 24 hours after the store: an entry whose age equals the limit already counts as
  // expired.
  clock_.advance(1h);
  run(client_.get_project("AANobbMI"));
  EXPECT_EQ(server_.count("/v2/project/AANobbMI"), 2u);

  // An id is one path segment, whatever it holds; an empty one is sent as it is.
  server_.otherwise([](const test::RecordedRequest&) { return Reply::json(test::test_data("modrinth/api/project_sodium.json")); });
  // The slash, question mark, equals sign and hash are escaped, so the id can't add a segment, a
  // query or a fragment to the address. The dots stay as they are here because the segment holds
  // more than dots.
  run(client_.get_project("../x?y=1#z"));
  EXPECT_EQ(last_target(), "/v2/project/..%2Fx%3Fy%3D1%23z");
  // A segment that is nothing but two dots is escaped as well, since written plainly it would mean
  // the parent path.
  run(client_.get_project(".."));
  EXPECT_EQ(last_target(), "/v2/project/%2E%2E");
  run(client_.get_project(""));
  EXPECT_EQ(last_target(), "/v2/project/");
}

TEST_F(ModrinthClientTest, VersionsSendOnlyTheListsGiven) {
  // With both lists empty there is no query at all, not even a question mark.
  const auto all = run(client_.get_project_versions("P7dR8mSH", {}, {}));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(last_target(), "/v2/project/P7dR8mSH/version");

  // Each list travels as one JSON array in one pair, with loaders before game_versions.
  run(client_.get_project_versions("P7dR8mSH", {"fabric", "quilt"}, {"1.20.1"}));
  EXPECT_EQ(last_target(),
            "/v2/project/P7dR8mSH/version?loaders=%5B%22fabric%22%2C%22quilt%22%5D&game_versions=%5B%221.20.1%22%5D");
  // The empty loaders list leaves its pair out; it is not sent as an empty array.
  run(client_.get_project_versions("P7dR8mSH", {}, {"1.20.1", "1.20.2"}));
  EXPECT_EQ(last_target(), "/v2/project/P7dR8mSH/version?game_versions=%5B%221.20.1%22%2C%221.20.2%22%5D");
  // The lists are part of the key in the order given, so swapping the loaders makes this the
  // fourth request although the same versions are wanted.
  run(client_.get_project_versions("P7dR8mSH", {"quilt", "fabric"}, {"1.20.1"}));  // another key
  EXPECT_EQ(server_.count("/v2/project/P7dR8mSH/version"), 4u);

  // Cached, also when empty; 30 minutes.
  server_.on("/v2/project/none/version", Reply::json("[]"));
  EXPECT_TRUE(run(client_.get_project_versions("none", {"fabric"}, {})).empty());
  clock_.advance(29min);
  EXPECT_TRUE(run(client_.get_project_versions("none", {"fabric"}, {})).empty());
  // The unfiltered list was stored at the start of the test, so it is also 29 minutes old and must
  // still equal the first answer.
  EXPECT_EQ(run(client_.get_project_versions("P7dR8mSH", {}, {})), all);
  EXPECT_EQ(server_.count("/v2/project/none/version"), 1u);
  // 29 + 1 gives exactly 30 minutes, which is already expired, and the hit at 29 minutes did not
  // renew the entry.
  clock_.advance(1min);
  run(client_.get_project_versions("none", {"fabric"}, {}));
  EXPECT_EQ(server_.count("/v2/project/none/version"), 2u);
}

TEST_F(ModrinthClientTest, FailuresShowTheWholeAddressAndAreNotStored) {
  // Each answer closes its connection, so the stand-in can stop at once below.
  auto closing = [](Reply r) {
    r.headers.emplace_back("Connection", "close");
    return r;
  };
  server_.on("/v2/project/gone", closing(Reply::json(R"({"error":"not_found"})", 404)));
  // The body is a valid project, so only the status can make this call fail: a good body does not
  // rescue a 500.
  server_.on("/v2/project/broken", closing(Reply::json(test::test_data("modrinth/api/project_sodium.json"), 500)));
  // This one passes the status check and fails in the JSON reader, so its text is the decode
  // error, which carries no address.
  server_.on("/v2/project/html", closing(Reply::text("<!doctype html><html><body>Modrinth</body></html>")));
  server_.on("/v2/search", closing(Reply::status_only(404)));
  server_.on("/v2/project/AANobbMI", closing(Reply::json(test::test_data("modrinth/api/project_sodium.json"))));

  // Asks twice because a stored failure would answer the second attempt and leave the count at 1.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto gone = failure(client_.get_project("gone"));
    EXPECT_EQ(gone.what(), "HTTP status client error (404 Not Found) for url (" + server_.url("/v2/project/gone") + ")");
    EXPECT_EQ(gone.status(), 404);
  }
  EXPECT_EQ(server_.count("/v2/project/gone"), 2u);
  EXPECT_EQ(std::string(failure(client_.get_project("broken")).what()),
            "HTTP status server error (500 Internal Server Error) for url (" + server_.url("/v2/project/broken") + ")");
  EXPECT_EQ(std::string(failure(client_.get_project("html")).what()), "error decoding response body");
  // The address in the message is the one sent, query included, so the space in the query shows as
  // a plus sign.
  EXPECT_EQ(std::string(failure(client_.search_projects(mod_search("a b"))).what()),
            "HTTP status client error (404 Not Found) for url (" + server_.base_url() +
                "/v2/search?query=a+b&facets=%5B%5B%22project_type%3Amod%22%5D%5D&limit=20&offset=0&index=relevance)");
  // Four different failures have gone by, a 404 and a 500 among them, and none may have left an
  // entry behind.
  EXPECT_EQ(client_.cache_sizes().project, 0u);
  EXPECT_EQ(client_.cache_sizes().search, 0u);

  // With the service gone, live entries are still served; anything else fails to send.
  const auto sodium = run(client_.get_project("AANobbMI"));
  // Taken before stop(), so the expected message does not depend on asking a stopped server for
  // its address.
  const std::string base = server_.base_url();
  server_.stop();
  EXPECT_EQ(run(client_.get_project("AANobbMI")), sodium);
  // These arguments have not been used in this test, so no entry can answer and the call has to go
  // to the network.
  EXPECT_EQ(std::string(failure(client_.get_project_versions("P7dR8mSH", {"fabric"}, {})).what()),
            "error sending request for url (" + base + "/v2/project/P7dR8mSH/version?loaders=%5B%22fabric%22%5D)");
}

// Calls for the same key are not merged: a call that finds no entry sends its own request even
// while another is under way.
TEST_F(ModrinthClientTest, TwoCallsThatMissAtOnceBothAsk) {
  Reply slow = Reply::json(test::test_data("modrinth/api/project_sodium.json"));
  // Holds the answers back long enough for both threads to look in the cache before either result
  // is stored.
  slow.delay = 300ms;
  server_.on("/v2/project/slow", slow);
  records::ModrinthProject a, b;
  // The other thread writes a, which may be read only after join().
  std::thread other([&] { a = run(client_.get_project("slow")); });
  b = run(client_.get_project("slow"));
  other.join();
  EXPECT_EQ(a, b);
  EXPECT_EQ(server_.count("/v2/project/slow"), 2u);
  // Both answers belong to the same key, so two requests still leave one entry, and the third call
  // below is served from it.
  EXPECT_EQ(client_.cache_sizes().project, 1u);
  run(client_.get_project("slow"));
  EXPECT_EQ(server_.count("/v2/project/slow"), 2u);
}

// A service that sends more than the client's body bound, announced or not, is refused
// before the body is held, and nothing is stored.
TEST_F(ModrinthClientTest, AnOversizedAnswerIsRefused) {
  // A client with its own HttpClient, so the low bound applies to this test's calls only, and with
  // its own caches, which is why the sizes are read from it at the end.
  http::ClientSettings small;
  small.max_body_bytes = 4096;
  ModrinthClient bounded{http::HttpClient(small), server_.url("/v2"), clock_.source()};
  // 8194 bytes, about twice the bound, yet valid JSON for an empty list. Without the bound it
  // would be read without error, so the refusal can come only from the size.
  const std::string big = "[" + std::string(8192, ' ') + "]";
  server_.on("/v2/project/sized/version", Reply::json(big));
  Reply chunked = Reply::json(big);
  chunked.chunk_size = 1024;  // no length announced
  server_.on("/v2/project/chunked/version", chunked);
  // One answer announces its length and the other arrives in 1024-byte chunks, so the second can
  // be refused only by counting what comes in. Both must give the same text.
  for (const std::string id : {"sized", "chunked"}) {
    const auto e = failure(bounded.get_project_versions(id, {}, {}));
    EXPECT_EQ(std::string(e.what()),
              "response body too large for url (" + server_.url("/v2/project/" + id + "/version") + ")")
        << id;
  }
  EXPECT_EQ(bounded.cache_sizes().versions, 0u);
}

// The real answers with keys removed, doubled or nulled: read, or the decode error whose
// cause is the reader's message.
TEST_F(ModrinthClientTest, RecordRulesOverRealAnswers) {
  using Edit = std::function<void(Json&)>;
  // The edit changes a copy of the real answer in place; cause is a part of the reader's message.
  struct Case {
    std::string what;
    Edit edit;
    std::string cause;  // empty: read
  };
  const Json sodium = Json::parse(test::test_data("modrinth/api/project_sodium.json"));
  // A key may come in snake_case or camelCase, but both together count as a duplicate, and
  // messages name the camelCase form. Null is accepted for the licence url and the color, not for
  // the licence itself. Numbers are strict: 12.0 is no u64, and 2147483648 is one more than an i32
  // holds, while -1 fits.
  const Case project_cases[] = {
      {"camelCase spelling", [](Json& p) { p.erase("project_type"); p["projectType"] = "mod"; }, ""},
      {"both spellings", [](Json& p) { p["iconUrl"] = "x"; }, "duplicate field `iconUrl`"},
      {"both game version keys", [](Json& p) { p["gameVersions"] = Json::array(); }, "duplicate field `gameVersions`"},
      {"licence null", [](Json& p) { p["license"] = nullptr; }, "invalid type: null, expected struct ModrinthLicense"},
      {"no licence", [](Json& p) { p.erase("license"); }, "missing field `license`"},
      {"licence url null", [](Json& p) { p["license"]["url"] = nullptr; }, ""},
      {"downloads -1", [](Json& p) { p["downloads"] = -1; }, "invalid value: integer `-1`, expected u64"},
      {"downloads 12.0", [](Json& p) { p["downloads"] = 12.0; }, "invalid type: floating point `12.0`, expected u64"},
      {"color 2^31", [](Json& p) { p["color"] = 2147483648LL; }, "invalid value: integer `2147483648`, expected i32"},
      {"color -1", [](Json& p) { p["color"] = -1; }, ""},
      {"color null, no icon", [](Json& p) { p["color"] = nullptr; p.erase("icon_url"); }, ""},
      {"no client_side", [](Json& p) { p.erase("client_side"); }, "missing field `clientSide`"},
      {"no lists", [](Json& p) { p.erase("gallery"); p.erase("loaders"); p.erase("additional_categories"); }, ""},
      {"image without featured", [](Json& p) { p["gallery"][0].erase("featured"); }, "missing field `featured`"},
      {"unknown keys", [](Json& p) { p["extra"] = {{"a", {1, nullptr}}}; p["more"] = nullptr; }, ""},
  };
  // Counts the cases that were read, to compare with the number of cache entries after the loop.
  std::size_t read = 0;
  for (std::size_t i = 0; i < std::size(project_cases); ++i) {
    const Case& c = project_cases[i];
    Json answer = sodium;
    c.edit(answer);
    // An id per case gives a path and a cache key per case; with a shared id, the first good
    // answer would be served to the later cases.
    const std::string id = "case" + std::to_string(i);
    server_.on("/v2/project/" + id, Reply::json(answer.dump()));
    if (c.cause.empty()) {
      const auto project = run(client_.get_project(id));
      EXPECT_EQ(project.id, "AANobbMI") << c.what;
      ++read;
    } else {
      const auto e = failure(client_.get_project(id));
      EXPECT_EQ(std::string(e.what()), "error decoding response body") << c.what;
      // what() is the same for every decode failure, so only cause() tells which rule was broken.
      EXPECT_THAT(e.cause(), HasSubstr(c.cause)) << c.what;
    }
  }
  EXPECT_EQ(client_.cache_sizes().project, read);

  const Json versions = Json::parse(test::test_data("modrinth/api/project_versions_fabric-api.json"));
  // The edits touch the first or the second of the two versions: one bad record, even deep inside
  // a file's hashes, fails the whole list.
  const Case version_cases[] = {
      {"changelog null", [](Json& v) { v[0]["changelog"] = nullptr; }, ""},
      {"dependency type only", [](Json& v) { v[0]["dependencies"] = Json::array({Json{{"dependency_type", "required"}}}); }, ""},
      {"no featured, no downloads", [](Json& v) { v[1].erase("featured"); v[1].erase("downloads"); }, ""},
      {"file without sha1", [](Json& v) { v[1]["files"][0]["hashes"].erase("sha1"); }, "missing field `sha1`"},
      {"both game version keys", [](Json& v) { v[0]["gameVersions"] = v[0]["game_versions"]; },
       "duplicate field `gameVersions`"},
      {"null name", [](Json& v) { v[0]["name"] = nullptr; }, "invalid type: null, expected a string"},
  };
  for (std::size_t i = 0; i < std::size(version_cases); ++i) {
    const Case& c = version_cases[i];
    Json answer = versions;
    c.edit(answer);
    const std::string id = "v" + std::to_string(i);
    server_.on("/v2/project/" + id + "/version", Reply::json(answer.dump()));
    if (c.cause.empty()) {
      EXPECT_EQ(run(client_.get_project_versions(id, {}, {})).size(), 2u) << c.what;
    } else {
      const auto e = failure(client_.get_project_versions(id, {}, {}));
      EXPECT_EQ(std::string(e.what()), "error decoding response body") << c.what;
      EXPECT_THAT(e.cause(), HasSubstr(c.cause)) << c.what;
    }
  }

  Json page = Json::parse(test::test_data("modrinth/api/search_chunky_mod.json"));
  // Only the second hit is spoiled, and the whole page must fail, not just lose that hit.
  page["hits"][1]["downloads"] = 2.5;
  server_.on("/v2/search", Reply::json(page.dump()));
  EXPECT_THAT(failure(client_.search_projects(mod_search())).cause(), HasSubstr("expected u64"));
}

}  // namespace
}  // namespace orv::core::modrinth
