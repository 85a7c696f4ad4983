/*
 * Runs the download_files command end to end against a local HTTP server, with a test shell
 * supplying the data directory and the progress channel. The tests set up the server's replies,
 * call the command, then compare its answer with the files on disk, the records on the channel and
 * the number of requests served. Records can still be arriving after the command has answered, so
 * a test waits for a known number of them before it reads the channel.
 */
#include "app/test_shell.hpp"
#include "base/fs.hpp"
#include "support/temp_dir.hpp"
#include "support/test_http_server.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

namespace orv::app {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;

json task_json(const std::string& url, const std::string& dest) { return {{"url", url}, {"dest", dest}}; }

class DownloadFilesCommand : public ::testing::Test {
 protected:
  test::TestHttpServer server;
  test::TestShell shell;
  // This and `channel` are initialised from `shell`, and members initialise in declaration order,
  // so `shell` has to stay above both.
  const stdfs::path dir = shell.data_dir();
  const std::string channel = shell.open_channel();
};

TEST_F(DownloadFilesCommand, FetchesIntoTheDataDirectoryWithProgressOnTheChannel) {
  server.on("/a.bin", test::Reply::bytes("hello"));
  auto dest = (dir / "files" / "a.bin").string();
  auto reply = shell.call("download_files",
                          {{"tasks", json::array({task_json(server.url("/a.bin"), dest)})}, {"channel", channel}});
  ASSERT_TRUE(reply.ok) << reply.body;
  auto answer = json::parse(reply.body);
  EXPECT_EQ(answer["failures"], json::array());
  // The forwarder may still be sending when the call answers: downloading, its bytes,
  // verifying, complete.
  EXPECT_TRUE(shell.wait_for_records(channel, 4));
  const auto records = shell.channel_records(channel);
  ASSERT_FALSE(records.empty());
  EXPECT_NE(records.back().find("\"complete\""), std::string::npos) << records.back();
  EXPECT_EQ(orv::fs::read_file(dest), "hello");

  // The URL worked a moment ago, so the refusal can only come from the destination. The request
  // count staying at 1 shows the server was not asked again.
  auto outside = shell.call("download_files",
                            {{"tasks", json::array({task_json(server.url("/a.bin"), "/tmp/x.bin")})},
                             {"channel", channel}});
  EXPECT_FALSE(outside.ok);
  EXPECT_EQ(server.count("/a.bin"), 1u);
}

TEST_F(DownloadFilesCommand, AnswersTheBatchResultAndForwardsEveryRecord) {
  server.on("/f", test::Reply::bytes("file"));
  const std::string ok_url = server.url("/f");
  const std::string gone = server.url("/gone");
  // One good and one missing file in a batch: the call itself still answers ok, and the 404
  // appears as an entry in `failures`.
  auto reply = shell.call("download_files", {{"tasks", json::array({task_json(ok_url, (dir / "f").string()),
                                                                     task_json(gone, (dir / "g").string())})},
                                             {"channel", channel}});
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(reply.body,
            fmt::format(R"x({{"successes":1,"failures":[{{"url":"{0}","reason":"Download failed: {0}: )x"
                        R"x(HTTP status client error (404 Not Found) for url ({0})"}}]}})x",
                        gone));

  // The forwarder is not awaited by the command.
  EXPECT_TRUE(shell.wait_for_records(channel, 6));
  const auto sent = shell.channel_records(channel);
  const std::string f = (dir / "f").string();
  // Searched by value instead of by position, so the order in which the two files' records mix
  // does not matter.
  EXPECT_NE(std::find(sent.begin(), sent.end(),
                      R"({"url":")" + ok_url + R"(","dest":")" + f +
                          R"(","status":{"status":"complete"},"downloaded":4,"total":4})"),
            sent.end());
  std::vector<std::string> of_gone;
  for (const auto& j : sent)
    if (j.find(gone) != std::string::npos) of_gone.push_back(j);
  const std::string head = R"({"url":")" + gone + R"(","dest":")" + (dir / "g").string() + R"(","status":)";
  ASSERT_EQ(of_gone.size(), 2u);
  EXPECT_EQ(of_gone[0], head + R"({"status":"downloading"},"downloaded":0,"total":null})");
  // A result of 0 from find means the record starts with this text; the rest of the reason is left
  // open.
  EXPECT_EQ(of_gone[1].find(head + R"({"status":"failed","reason":"Download failed: )"), 0u);
  // Four records for the good file (downloading, bytes, verifying, complete) and two for the
  // missing one (downloading, failed).
  EXPECT_EQ(sent.size(), 6u);

  EXPECT_EQ(shell.call("download_files", {{"tasks", json::array()}, {"channel", channel}}),
            Reply::value(R"({"successes":0,"failures":[]})"));
}

TEST_F(DownloadFilesCommand, DestinationOutsideTheDataDirectoryIsRefusedBeforeAnyRequest) {
  server.on("/f", test::Reply::bytes("file"));
  test::TempDir elsewhere;
  // The last two spell the data directory itself in a roundabout way, and `dir/../escape` lands
  // beside it, so comparing path prefixes as text would not be enough.
  const std::vector<std::string> outside = {
      (elsewhere / "f").string(),
      (dir / ".." / "escape").string(),
      "relative/f",
      dir.string(),  // the data directory itself
      (dir / "sub" / "..").string(),
      (dir / ".").string(),
  };
  for (const auto& dest : outside) {
    SCOPED_TRACE(dest);
    // The acceptable task comes first on purpose: no request and no `fine` file afterwards prove
    // that all destinations are checked before the first download starts.
    const json tasks = json::array({task_json(server.url("/f"), (dir / "fine").string()), task_json(server.url("/f"), dest)});
    EXPECT_EQ(shell.call("download_files", {{"tasks", tasks}, {"channel", channel}}),
              Reply::error("Download destination is outside the data directory: " + dest));
  }
  EXPECT_EQ(server.requests().size(), 0u);
  EXPECT_FALSE(stdfs::exists(dir / "fine"));
}

}  // namespace
}  // namespace orv::app
