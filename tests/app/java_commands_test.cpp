/*
 * Runs the Java download and detection commands against a local HTTP server that plays the
 * Adoptium service. The fixture describes one release and publishes it there; the tests then call
 * commands through the shell and compare the JSON replies with what lies in the data directory's
 * java folder.
 */
#include "app/test_shell.hpp"
#include "support/adoptium_stand_in.hpp"
#include "support/game_mirror.hpp"
#include "support/java_runtime.hpp"
#include "support/test_http_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orv::app {
namespace {

using nlohmann::json;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class JavaCommands : public ::testing::Test {
 protected:
  JavaCommands() {
    release_.archive = test::runtime_archive("jdk-17.0.9+9-jre", "17.0.9");
    test::serve_adoptium(server_, release_);
  }
  // Order matters: shell_ reads the server's base URL while it is built, and is destroyed before
  // the server.
  test::TestHttpServer server_;
  test::AdoptiumRelease release_;
  test::TestShell shell_{test::TestShell::Options::services_at(server_.base_url())};
};

TEST_F(JavaCommands, DownloadThenDetectFindsTheRuntimeAndTheMachinesJdk) {
  EXPECT_EQ(shell_.call("detect_java_installs").body, "[]");

  auto channel = shell_.open_channel();
  auto reply = shell_.call("download_java_version", {{"major", 17}, {"channel", channel}});
  ASSERT_TRUE(reply.ok) << reply.body;
  const auto program = shell_.data_dir() / "java/jdk-17.0.9+9-jre/bin/java";
  EXPECT_EQ(reply.body, json(program.string()).dump());
  ASSERT_TRUE(shell_.wait_for_records(channel, 1));
  EXPECT_THAT(shell_.channel_records(channel), Contains(HasSubstr("\"status\":{\"status\":\"complete\"}")));

  auto jdk = test::system_jdk();
  ASSERT_TRUE(jdk) << "no JDK on this machine (scripts/install-deps.sh installs one)";
  // The empty list at the start shows that the machine's JDK is not found by itself; the link puts
  // it where detection looks.
  std::filesystem::create_directory_symlink(*jdk, shell_.data_dir() / "java/system-jdk");

  reply = shell_.call("detect_java_installs");
  ASSERT_TRUE(reply.ok) << reply.body;
  const json found = json::parse(reply.body);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], (json{{"path", program.string()}, {"majorVersion", 17}, {"vendor", "Eclipse Adoptium"},
                            {"arch", "x64"}}));
  EXPECT_EQ(found[1]["path"], (shell_.data_dir() / "java/system-jdk/bin/java").string());
  // The machine's JDK may be newer than 17, so only a lower bound can be checked.
  EXPECT_GE(found[1]["majorVersion"].get<int>(), 17);
}

TEST_F(JavaCommands, ADownloadWithAWrongChecksumFails) {
  release_.sha256 = test::sha256_hex("something else");
  // Publishes the release again, now with the checksum of other data.
  test::serve_adoptium(server_, release_);
  auto reply = shell_.call("download_java_version", {{"major", 17}, {"channel", shell_.open_channel()}});
  EXPECT_FALSE(reply.ok);
  EXPECT_THAT(reply.body, StartsWith("Adoptium download failed: Checksum mismatch for "));
  // A refused archive must leave nothing behind that detection would list.
  EXPECT_EQ(shell_.call("detect_java_installs").body, "[]");
}

}  // namespace
}  // namespace orv::app
