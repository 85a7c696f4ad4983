// The server-pack commands through the command layer: the file's record and the pack
// served by a loopback stand-in of CurseForge and its file host.
#include "app/test_shell.hpp"
#include "base/fs.hpp"
#include "support/game_mirror.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_http_server.hpp"
#include "support/zip_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace orv::app {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;

// Keeps one fake server, one shell and one temporary folder per test. A test first registers what
// the server answers, then runs a command through the shell with the JSON from args().
class ServerPackCommands : public ::testing::Test {
 protected:
  ServerPackCommands() : shell_(test::TestShell::Options::services_at(server_.base_url())) {}

  // The server pack's file record at the catalogue, 77 of project 12.
  void serve_file(const json& download_url, const json& hashes = json::array()) {
    const json file = {{"id", 77},          {"modId", 12},          {"displayName", "Server Pack"},
                       {"fileName", "server.zip"}, {"fileDate", "2024-01-01T00:00:00Z"},
                       {"downloadCount", 1}, {"downloadUrl", download_url}, {"releaseType", 1},
                       {"isAvailable", true}, {"hashes", hashes}};
    // The path has to carry the same two ids that args() sends, 12 and 77, or the command finds no
    // record. Calling serve_file again within a test puts a new record in place for the next
    // command.
    server_.on("/v1/cf/mods/12/files/77", test::Reply::json(json{{"data", file}}.dump()));
  }
  // Opens a fresh channel on each call and hands its name back through `channel`, so the records
  // of one command can be read apart from those of the one before.
  json args(const stdfs::path& dest, std::string& channel) {
    channel = shell_.open_channel();
    return {{"modId", 12}, {"serverPackFileId", 77}, {"destPath", dest.string()}, {"channel", channel}};
  }

  // Has to stay above shell_: members are built in declaration order, and the constructor passes
  // server_.base_url() to the shell.
  test::TestHttpServer server_;
  test::TestShell shell_;
  test::TempDir dir_;
  const std::string pack_ = test::make_zip({{"mods/OptiFine.jar", "o"}, {"mods/jei.jar", "j"}});
};

TEST_F(ServerPackCommands, DownloadsIntoAFolderThatDoesNotExistYet) {
  server_.on("/files/server.zip", test::Reply::bytes(pack_));
  std::string hash = test::sha1_hex(pack_);
  // The record carries the digest in upper case, so the download succeeds only if letter case does
  // not matter in the comparison. The lambda takes unsigned char because std::toupper is undefined
  // for negative values.
  std::transform(hash.begin(), hash.end(), hash.begin(), [](unsigned char c) { return std::toupper(c); });
  // The first entry, with algo 2, does not match the pack and comes first on purpose: the command
  // must pick the algo 1 entry instead of the first one it meets.
  serve_file(server_.url("/files/server.zip"), json::array({{{"value", "abc"}, {"algo", 2}}, {{"value", hash}, {"algo", 1}}}));
  const stdfs::path dest = dir_ / "new" / "folder" / "server.zip";
  test::LogCapture log;
  std::string channel;
  const Reply reply = shell_.call("download_curseforge_server_pack", args(dest, channel));
  ASSERT_EQ(reply, Reply::value("null"));
  EXPECT_EQ(orv::fs::read_file(dest), pack_);
  EXPECT_TRUE(log.contains("download_curseforge_server_pack: gespeichert unter '" + dest.string() + "'"));
  EXPECT_TRUE(shell_.wait_for_records(channel, 1));
}

TEST_F(ServerPackCommands, DownloadFailures) {
  const stdfs::path dest = dir_ / "sub" / "server.zip";
  std::string channel;

  // A record without a link is refused before anything is touched: the folder "sub" is not created
  // and the channel stays empty.
  serve_file(nullptr);
  EXPECT_EQ(shell_.call("download_curseforge_server_pack", args(dest, channel)),
            Reply::error("Server Pack hat keinen öffentlichen Download-Link"));
  EXPECT_FALSE(stdfs::exists(dest.parent_path()));
  EXPECT_TRUE(shell_.channel_records(channel).empty());

  // Plain http from a host that is not the catalogue's file origin is never fetched.
  serve_file("http://localhost:1/server.zip");
  EXPECT_EQ(shell_.call("download_curseforge_server_pack", args(dest, channel)),
            Reply::error("Server Pack Download fehlgeschlagen: http://localhost:1/server.zip"));

  // No route is registered for this path, so the record is found but the file request fails.
  serve_file(server_.url("/files/gone.zip"));
  EXPECT_EQ(shell_.call("download_curseforge_server_pack", args(dest, channel)),
            Reply::error("Server Pack Download fehlgeschlagen: " + server_.url("/files/gone.zip")));
  EXPECT_FALSE(stdfs::exists(dest));

  server_.on("/files/server.zip", test::Reply::bytes(pack_));
  // Forty letters have the length of a SHA-1 in hex but do not match the pack. The file itself is
  // served properly, so only the hash comparison can fail here, and nothing may stay at the
  // destination.
  serve_file(server_.url("/files/server.zip"), json::array({{{"value", std::string(40, 'a')}, {"algo", 1}}}));
  EXPECT_EQ(shell_.call("download_curseforge_server_pack", args(dest, channel)),
            Reply::error("Server Pack Download fehlgeschlagen: " + server_.url("/files/server.zip")));
  EXPECT_FALSE(stdfs::exists(dest));

  // A regular file stands where the destination needs a folder, which makes creating the folder
  // fail with ENOTDIR, number 20 on Linux. The record is served again without hashes so that the
  // mismatch above plays no part.
  dir_.write("file", "x");
  serve_file(server_.url("/files/server.zip"));
  const Reply blocked = shell_.call("download_curseforge_server_pack", args(dir_ / "file" / "server.zip", channel));
  EXPECT_EQ(blocked, Reply::error("Verzeichnis konnte nicht erstellt werden: Not a directory (os error 20)"));
}

TEST_F(ServerPackCommands, StripAnswersTheRemovedNamesAndStreamsItsSteps) {
  const auto path = dir_.write("server.zip", pack_);
  const std::string channel = shell_.open_channel();
  const Reply reply = shell_.call("strip_client_mods_from_server_pack", {{"zipPath", path.string()}, {"channel", channel}});
  EXPECT_EQ(reply, Reply::value(R"(["OptiFine.jar"])"));
  // Both entries of the pack are extracted, hence a total of 2; with OptiFine.jar gone one is
  // left, hence 1 for repacking.
  EXPECT_EQ(shell_.channel_records(channel),
            (std::vector<std::string>{R"({"phase":"extracting","current":1,"total":2})",
                                      R"({"phase":"extracting","current":2,"total":2})",
                                      R"({"phase":"repacking","current":1,"total":1})"}));

  // A second channel keeps the three records of the first run out of the check that a failed run
  // sends none.
  const std::string missing = shell_.open_channel();
  EXPECT_EQ(shell_.call("strip_client_mods_from_server_pack",
                        {{"zipPath", (dir_ / "none.zip").string()}, {"channel", missing}}),
            Reply::error("No such file or directory (os error 2)"));
  EXPECT_TRUE(shell_.channel_records(missing).empty());
}

}  // namespace
}  // namespace orv::app
