/*
 * Checks the version lists of Fabric, Quilt, Forge and NeoForge against prepared answers of a
 * loopback server: which versions belong to a game version, in what order, which count as stable,
 * and which text a failure gives. All calls go through the fixture's fetch(), which blocks until
 * the task ends and lets its error through. Fabric and Quilt share one function and differ only in
 * the base address, while Forge and NeoForge append a fixed path to the server's origin.
 */
#include "core/loader/lists.hpp"

#include "core/runtime/runtime.hpp"
#include "support/error_of.hpp"
#include "support/temp_dir.hpp"
#include "support/test_http_server.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace orv::core::loader {
namespace {

using records::LoaderVersion;
using test::Reply;
using Versions = std::vector<LoaderVersion>;

// The Forge repository's metadata file as it is laid out, versions in the file's order.
std::string forge_metadata(const std::vector<std::string>& versions) {
  // The latest and release members name 1.20.1-47.10.0 whatever list is passed, so a test whose
  // list lacks that version would notice if they were read as versions.
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<metadata>\n  <groupId>net.minecraftforge</groupId>\n"
      "  <artifactId>forge</artifactId>\n  <versioning>\n    <latest>1.20.1-47.10.0</latest>\n"
      "    <release>1.20.1-47.10.0</release>\n    <versions>\n";
  // Nothing is escaped or checked, so a broken byte in a version reaches the client as it is.
  for (const auto& v : versions) xml += "      <version>" + v + "</version>\n";
  return xml + "    </versions>\n    <lastUpdated>20240101000000</lastUpdated>\n  </versioning>\n</metadata>\n";
}

constexpr const char* kForgePath = "/net/minecraftforge/forge/maven-metadata.xml";
constexpr const char* kNeoForgePath = "/api/maven/versions/releases/net/neoforged/neoforge";

class LoaderListsTest : public ::testing::Test {
 protected:
  using Fetch = runtime::Task<Versions> (*)(const http::HttpClient&, std::string, std::string);

  // The client is a member and the call blocks, so the reference given to the task stays valid
  // until it has finished.
  Versions fetch(Fetch f, const std::string& base, const std::string& game) {
    return rt_.block_on(f(http_, base, game));
  }
  Versions fabric(const std::string& game) { return fetch(fetch_loader_versions, server_.url("/v2"), game); }
  Versions forge(const std::string& game) { return fetch(fetch_forge_versions, server_.base_url(), game); }
  Versions neoforge(const std::string& game) { return fetch(fetch_neoforge_versions, server_.base_url(), game); }

  test::TestHttpServer server_;
  http::HttpClient http_;
  runtime::Runtime rt_{{.workers = 2, .blocking_threads = 4}};
};

TEST_F(LoaderListsTest, FabricAndQuiltKeepTheServiceOrder) {
  server_.on("/v2/versions/loader/1.14", Reply::json(test::test_data("loaders/fabric/doc-example_v2_versions_loader_game.json")));
  server_.on("/v3/versions/loader/1.18", Reply::json(test::test_data("loaders/quilt/doc-example_v3_versions_loader_game.json")));
  server_.on("/v2/versions/loader/1.20.1",
             Reply::json(R"([{"loader":{"version":"0.16.0","stable":false}},{"loader":{"version":"0.15.11"}}])"));

  EXPECT_EQ(fabric("1.14"), (Versions{{"0.4.8+build.155", true}, {"0.4.8+build.154", false}}));
  EXPECT_EQ(fetch(fetch_loader_versions, server_.url("/v3"), "1.18"),
            (Versions{{"0.4.8+build.155", true}, {"0.4.8+build.154", true}}));
  // An element without "stable" is stable.
  EXPECT_EQ(fabric("1.20.1"), (Versions{{"0.16.0", false}, {"0.15.11", true}}));
  // The same call a second time, for the count below: a remembered list would leave it at 1.
  EXPECT_EQ(fabric("1.20.1"), (Versions{{"0.16.0", false}, {"0.15.11", true}}));

  // Plain GETs, asked anew each time.
  EXPECT_EQ(server_.count("/v2/versions/loader/1.20.1"), 2u);
  for (const auto& r : server_.requests()) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.query, "");
  }
}

// Versions are picked by the prefix game version plus dash, so "1.20.10-99.0.0" is not one of
// 1.20.1. They are ordered by comparing number by number: 47.10.0 comes before 47.9.2 because 10
// is greater than 9, where a text comparison would swap them.
TEST_F(LoaderListsTest, ForgeNewestFirstByNumbers) {
  server_.on(kForgePath, Reply::text(forge_metadata({
                             "1.7.10_pre4-10.12.2.1149-prerelease",
                             "1.7.10-10.13.4.1558-1.7.10",
                             "1.7.10-10.13.4.1614-1.7.10",
                             "1.7.10-10.13.4.1614",
                             "1.10-12.18.0.2000-1.10.0",
                             "1.10-12.18.1.2011",
                             "1.20.1-47.1",
                             "1.20.1-47.1.0",
                             "1.20.1-47.2.0-beta",
                             "1.20.1-47.9.2",
                             "1.20.1-47.10.0",
                             "1.20.1-47.0.\xff",
                             "1.20.10-99.0.0",
                         })));
  struct Case {
    std::string game;
    Versions want;
  };
  // In these cases a further dash part makes a version unstable unless it repeats the game
  // version: "-beta" does, "-1.7.10" under 1.7.10 does not. A game version without a match gives
  // an empty list, not an error.
  const std::vector<Case> cases = {
      {"1.20.1",
       {{"1.20.1-47.10.0", true},
        {"1.20.1-47.9.2", true},
        {"1.20.1-47.2.0-beta", false},
        {"1.20.1-47.1.0", true},  // a longer key is the larger
        {"1.20.1-47.1", true},
        {"1.20.1-47.0.\xef\xbf\xbd", true}}},  // invalid UTF-8 replaced
      // Equal keys keep the file's order; the prerelease does not start with "1.7.10-".
      {"1.7.10",
       {{"1.7.10-10.13.4.1614-1.7.10", true}, {"1.7.10-10.13.4.1614", true}, {"1.7.10-10.13.4.1558-1.7.10", true}}},
      // Ending in "-1.10.0" is not ending in "-1.10".
      {"1.10", {{"1.10-12.18.1.2011", true}, {"1.10-12.18.0.2000-1.10.0", false}}},
      {"1.21", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(forge(c.game), c.want) << c.game;
}

TEST_F(LoaderListsTest, NeoForgeVersionsOfOneGameVersion) {
  server_.on(kNeoForgePath, Reply::json(R"({"isSnapshot":false,"versions":[
      "20.4.80-beta","20.4.147","21.0.1-beta","21.0.167","21.1.1","21.1.77","21.10.5","210.0.1","26.1.0.1-beta"]})"));
  struct Case {
    std::string game;
    Versions want;
  };
  // A leading "1." is dropped and a missing patch number counts as 0, so 1.21 looks for "21.0."
  // and 1.21.1 for "21.1.". The closing dot keeps 21.10.5 out of the latter. Names without the
  // leading "1.", such as 20.4 and 26.1, are used as they stand. The newest comes first, and
  // "-beta" means not stable.
  const std::vector<Case> cases = {
      {"1.21", {{"21.0.167", true}, {"21.0.1-beta", false}}},  // not 21.1.x, which is 1.21.1's
      {"1.21.1", {{"21.1.77", true}, {"21.1.1", true}}},
      {"1.20.4", {{"20.4.147", true}, {"20.4.80-beta", false}}},
      {"20.4", {{"20.4.147", true}, {"20.4.80-beta", false}}},
      {"26.1", {{"26.1.0.1-beta", false}}},
      {"1.19.2", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(neoforge(c.game), c.want) << c.game;
}

TEST_F(LoaderListsTest, ErrorTexts) {
  std::string unreachable;
  {
    // Lives only for this block: once it is destroyed, its address is well formed but no longer
    // answered, which gives the sending error.
    test::TestHttpServer gone;
    unreachable = gone.base_url();
  }
  const std::string html = "<!DOCTYPE html><html><body>Maintenance</body></html>";
  server_.on("/v2/versions/loader/404", Reply::status_only(404));
  // The body is a valid listing, so the expected error shows that the status decides before the
  // body is looked at.
  server_.on("/v2/versions/loader/500", Reply::json(R"([{"loader":{"version":"0.15.11"}}])", 500));
  server_.on("/v2/versions/loader/html", Reply::text(html));
  Reply cut = Reply::json(R"([{"loader":{"version":"0.15.11"}},{"loader":{"version":"0.15.10"}}])");
  // The answer breaks off after 20 bytes, which must be reported as a reading error and not as a
  // decoding error of half a document.
  cut.cut_after = 20;
  server_.on("/v2/versions/loader/cut", cut);
  // One byte over the limit of 16777216, which is 16 * 1024 * 1024. The body is blank and would
  // not decode either, so the size error shows that the limit takes effect first.
  server_.on("/v2/versions/loader/huge", Reply::json(std::string(max_listing_bytes + 1, ' ')));
  server_.on("/v2/versions/loader/object", Reply::json(R"({"loader":{"version":"0.15.11"}})"));
  // A missing "version" fails the whole listing, unlike a missing "stable", which has a default.
  server_.on("/v2/versions/loader/noversion", Reply::json(R"([{"loader":{"stable":true}}])"));

  const std::string fabric_url = server_.url("/v2/versions/loader/");
  const std::string status = "Download failed: loader versions: HTTP status ";
  const std::string decode = "HTTP error: error decoding response body";
  struct Case {
    std::function<Versions()> call;
    std::string want;
  };
  const std::vector<Case> cases = {
      {[&] { return fetch(fetch_loader_versions, "not an address", "1.20.1"); }, "HTTP error: builder error"},
      {[&] { return fetch(fetch_loader_versions, unreachable + "/v2", "1.20.1"); },
       "HTTP error: error sending request for url (" + unreachable + "/v2/versions/loader/1.20.1)"},
      {[&] { return fabric("404"); }, status + "client error (404 Not Found) for url (" + fabric_url + "404)"},
      {[&] { return fabric("500"); }, status + "server error (500 Internal Server Error) for url (" + fabric_url + "500)"},
      {[&] { return fabric("html"); }, decode},
      {[&] { return fabric("object"); }, decode},
      {[&] { return fabric("noversion"); }, decode},
      {[&] { return fabric("cut"); }, "HTTP error: error reading response body for url (" + fabric_url + "cut)"},
      {[&] { return fabric("huge"); },
       "Download failed: loader versions: answer larger than 16777216 bytes for url (" + fabric_url + "huge)"},
      {[&] { return forge("1.20.1"); },
       "Download failed: Forge metadata: HTTP status client error (404 Not Found) for url (" + server_.url(kForgePath) + ")"},
      {[&] { return neoforge("1.21"); },
       "Download failed: NeoForge versions: HTTP status client error (404 Not Found) for url (" +
           server_.url(kNeoForgePath) + ")"},
  };
  // The Forge and NeoForge cases expect 404 because their paths have no answer yet, so this loop
  // must run before they are registered below.
  for (const auto& c : cases) EXPECT_EQ(test::error_of([&] { c.call(); }), c.want) << c.want;

  // A 500 with a valid body still fails; HTML is no listing for NeoForge, and no versions for Forge.
  server_.on(kNeoForgePath, Reply::json(R"({"versions":["21.0.167"]})", 500));
  EXPECT_EQ(test::error_of([&] { neoforge("1.21"); }),
            "Download failed: NeoForge versions: HTTP status server error (500 Internal Server Error) for url (" +
                server_.url(kNeoForgePath) + ")");
  // Registering a path again replaces its earlier answer.
  server_.on(kNeoForgePath, Reply::text(html));
  EXPECT_EQ(test::error_of([&] { neoforge("1.21"); }), decode);
  server_.on(kForgePath, Reply::text(html));
  // Forge's file is searched for version elements, and a page without them gives an empty list,
  // where the JSON services report a decoding error.
  EXPECT_EQ(forge("1.20.1"), Versions{});
  Reply forge_cut = Reply::text(forge_metadata({"1.20.1-47.10.0", "1.20.1-47.9.2"}));
  // 100 bytes end inside the artifactId line, before the first version. The result must still be
  // an error, not the empty list that a complete page without versions gives.
  forge_cut.cut_after = 100;
  server_.on(kForgePath, forge_cut);
  EXPECT_EQ(test::error_of([&] { forge("1.20.1"); }),
            "HTTP error: error reading response body for url (" + server_.url(kForgePath) + ")");
}

TEST_F(LoaderListsTest, GameVersionStaysOneSegment) {
  // Every path gets an empty listing, so the calls succeed whatever address they build and the log
  // shows what was really sent.
  server_.otherwise([](const test::RecordedRequest&) { return Reply::json("[]"); });
  // Unescaped, a slash would add a segment, "?" would start a query and "#" a fragment that is
  // never sent. A lone ".." has its dots escaped too, while in "../x" the escaped slash is enough.
  for (const std::string game : {"../x", "a/b", "?q", "..", "1.20.1#top"}) EXPECT_EQ(fabric(game), Versions{}) << game;
  std::vector<std::string> targets;
  for (const auto& r : server_.requests()) targets.push_back(r.target);
  // The raw targets are compared, as they still hold the escapes. Their order is that of the
  // calls, since each one blocks until it is answered.
  EXPECT_EQ(targets, (std::vector<std::string>{"/v2/versions/loader/..%2Fx", "/v2/versions/loader/a%2Fb",
                                               "/v2/versions/loader/%3Fq", "/v2/versions/loader/%2E%2E",
                                               "/v2/versions/loader/1.20.1%23top"}));
}

}  // namespace
}  // namespace orv::core::loader
