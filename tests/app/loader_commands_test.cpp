#include "app/test_shell.hpp"
#include "support/test_http_server.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

class LoaderCommands : public ::testing::Test {
 protected:
  test::TestHttpServer server_;
  test::TestShell shell_{test::TestShell::Options::services_at(server_.base_url())};
};

TEST_F(LoaderCommands, EachListAsksItsOwnService) {
  server_.on("/v2/versions/loader/1.20.1", test::Reply::json(R"([{"loader":{"version":"0.15.11","stable":true}}])"));
  server_.on("/v3/versions/loader/1.20.1", test::Reply::json(R"([{"loader":{"version":"0.26.0"}}])"));
  server_.on("/net/minecraftforge/forge/maven-metadata.xml",
             test::Reply::text("<metadata><versions><version>1.20.1-47.2.0</version><version>1.20.1-47.10.0</version>"
                               "</versions></metadata>"));
  server_.on("/api/maven/versions/releases/net/neoforged/neoforge",
             test::Reply::json(R"({"versions":["20.4.80-beta","20.4.147"]})"));

  const nlohmann::json game = {{"gameVersion", "1.20.1"}};
  EXPECT_EQ(shell_.call("get_fabric_loaders", game), Reply::value(R"([{"version":"0.15.11","stable":true}])"));
  EXPECT_EQ(shell_.call("get_quilt_loaders", game), Reply::value(R"([{"version":"0.26.0","stable":true}])"));
  EXPECT_EQ(shell_.call("get_forge_loaders", game),
            Reply::value(R"([{"version":"1.20.1-47.10.0","stable":true},{"version":"1.20.1-47.2.0","stable":true}])"));
  EXPECT_EQ(shell_.call("get_neoforge_loaders", {{"gameVersion", "1.20.4"}}),
            Reply::value(R"([{"version":"20.4.147","stable":true},{"version":"20.4.80-beta","stable":false}])"));
  EXPECT_EQ(shell_.call("get_neoforge_loaders", game), Reply::value("[]"));

  EXPECT_EQ(shell_.call("get_fabric_loaders", {{"gameVersion", "1.99"}}),
            Reply::error("Download failed: loader versions: HTTP status client error (404 Not Found) for url (" +
                         server_.url("/v2/versions/loader/1.99") + ")"));
  EXPECT_FALSE(shell_.call("get_forge_loaders", {{"gameVersion", nullptr}}).ok);
}

}  // namespace
}  // namespace orv::app
