/*
 * Sends the version commands through the test shell, with the service addresses moved to a local
 * server, and compares the replies with the exact text the front-end gets. One test covers the
 * version list and a failing service; the other installs a whole version from a generated mirror
 * and then tries two calls that must be refused.
 */
#include "app/test_shell.hpp"
#include "base/fs.hpp"
#include "core/version/version_io.hpp"
#include "support/game_mirror.hpp"
#include "support/test_http_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orv::app {
namespace {

using nlohmann::json;
using ::testing::Contains;
using ::testing::HasSubstr;

// The server comes first because the shell needs its address when it is built, and it is destroyed
// after the shell.
class VersionCommands : public ::testing::Test {
 protected:
  test::TestHttpServer server_;
  test::TestShell shell_{test::TestShell::Options::services_at(server_.base_url())};
};

TEST_F(VersionCommands, GetVersionManifestAnswersTheCompactList) {
  server_.on("/mc/game/version_manifest_v2.json",
             test::Reply::json(R"({"latest": {"release": "1.20.1", "snapshot": "x"},
                                   "versions": [{"id": "1.20.1", "type": "release", "url": "u", "sha1": "s", "time": "t"}]})"));
  auto reply = shell_.call("get_version_manifest");
  ASSERT_TRUE(reply.ok) << reply.body;
  // Compared as text, so key order and spacing count too. The "time" field of the served entry is
  // not passed on.
  EXPECT_EQ(reply.body, R"({"latest":{"release":"1.20.1","snapshot":"x"},)"
                        R"("versions":[{"id":"1.20.1","type":"release","url":"u","sha1":"s"}]})");
  EXPECT_TRUE(std::filesystem::exists(shell_.data_dir() / "versions/version_manifest_v2.json"));

  // The first call has left a manifest on disk, yet the second still fails: the saved copy does
  // not stand in for a service that is down.
  server_.on("/mc/game/version_manifest_v2.json", test::Reply::status_only(503));
  reply = shell_.call("get_version_manifest");
  EXPECT_FALSE(reply.ok);
  EXPECT_THAT(reply.body, HasSubstr("Download failed: manifest: HTTP status server error (503 Service Unavailable)"));
}

TEST_F(VersionCommands, InstallMinecraftVersionReportsOnItsChannel) {
  test::MirrorPlan plan{.version = json::parse(test::test_data("mojang/versions/1.7.10.json")),
                        .client_size = 20000,
                        .assets = test::asset_sizes(1200, 16, 1024, 5),
                        .max_library_size = 1024};
  test::GameMirror mirror = test::build_mirror(server_.base_url(), plan);
  mirror.serve_on(server_);

  auto channel = shell_.open_channel();
  const auto instance = shell_.data_dir() / "instances" / "Old";
  auto reply = shell_.call("install_minecraft_version",
                           {{"versionId", "1.7.10"}, {"instanceDir", instance.string()}, {"channel", channel}});
  ASSERT_TRUE(reply.ok) << reply.body;
  // The expected text is the served version file parsed and written out again, not its raw bytes,
  // so the formatting of the source file does not matter.
  EXPECT_EQ(reply.body,
            core::version::version_json_to_string(core::version::parse_version_json(mirror.files.at(mirror.version_path))));
  EXPECT_FALSE(std::filesystem::is_empty(instance / "natives"));
  // At least one record per file: client, libraries and objects.
  EXPECT_TRUE(shell_.wait_for_records(channel, 1201));
  EXPECT_THAT(shell_.channel_records(channel), Contains(HasSubstr("\"status\":{\"status\":\"complete\"}")));

  // A folder outside the data directory is refused by name, although the version itself has just
  // been installed without trouble.
  auto outside = shell_.call("install_minecraft_version",
                             {{"versionId", "1.7.10"}, {"instanceDir", "/tmp/elsewhere"}, {"channel", channel}});
  EXPECT_FALSE(outside.ok);
  EXPECT_EQ(outside.body, "Instance folder is outside the data directory: /tmp/elsewhere");

  // The error must name the missing argument as the front-end spells it.
  auto missing = shell_.call("install_minecraft_version", {{"versionId", "1.7.10"}, {"channel", channel}});
  EXPECT_FALSE(missing.ok);
  EXPECT_THAT(missing.body, HasSubstr("instanceDir"));
}

}  // namespace
}  // namespace orv::app
