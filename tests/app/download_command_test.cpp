#include "app/test_shell.hpp"
#include "base/fs.hpp"
#include "support/test_http_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace orv::app {
namespace {

using nlohmann::json;

TEST(DownloadFilesCommand, FetchesIntoTheDataDirectoryWithProgressOnTheChannel) {
  test::TestHttpServer server;
  server.on("/a.bin", test::Reply::bytes("hello"));
  test::TestShell shell;
  auto channel = shell.open_channel();
  auto dest = (shell.data_dir() / "files" / "a.bin").string();
  auto reply = shell.call("download_files",
                          {{"tasks", json::array({{{"url", server.url("/a.bin")}, {"dest", dest}}})},
                           {"channel", channel}});
  ASSERT_TRUE(reply.ok) << reply.body;
  auto answer = json::parse(reply.body);
  EXPECT_EQ(answer["failures"], json::array());
  // The forwarder may still be sending when the call answers.
  bool complete = false;
  for (int i = 0; i < 5000 && !complete; ++i) {
    auto records = shell.channel_records(channel);
    complete = !records.empty() && records.back().find("\"complete\"") != std::string::npos;
    if (!complete) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(complete);
  EXPECT_EQ(orv::fs::read_file(dest), "hello");

  auto outside = shell.call("download_files",
                            {{"tasks", json::array({{{"url", server.url("/a.bin")}, {"dest", "/tmp/x.bin"}}})},
                             {"channel", channel}});
  EXPECT_FALSE(outside.ok);
  EXPECT_EQ(server.count("/a.bin"), 1u);
}

}  // namespace
}  // namespace orv::app
