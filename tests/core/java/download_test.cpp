/*
 * Runs the whole download of a Java runtime against a local HTTP server that stands in for
 * Adoptium. A call asks for the release, fetches the archive it names, compares the checksum,
 * unpacks into the java folder and returns the path of the program. The fixture serves a good
 * release from the start, and tests replace single replies to make one step fail. The server's
 * request counts show when a runtime already in place, or a download already running, spares a
 * second fetch.
 */
#include "core/java/download.hpp"

#include "core/java/scan.hpp"
#include "core/runtime/runtime.hpp"
#include "support/adoptium_stand_in.hpp"
#include "support/error_of.hpp"
#include "support/game_mirror.hpp"
#include "support/tar_file.hpp"
#include "support/temp_dir.hpp"
#include "support/test_http_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

namespace orv::core::java {
namespace {

namespace stdfs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const platform::OsInfo kLinux{"linux", "x86_64", "64"};

class JavaDownload : public test::DataDirTest {
 protected:
  // Tests that change release_ have to call serve_adoptium again, so that the served answer and
  // archive belong together.
  JavaDownload() {
    release_.archive = test::runtime_archive("jdk-17.0.9+9-jre", "17.0.9");
    test::serve_adoptium(server_, release_);
  }

  // The answer, and every progress record it sent.
  struct Result {
    std::string program;
    std::vector<records::DownloadProgress> progress;
  };
  // Blocks until the download has ended and only then empties the progress queue, so the queue has
  // to hold the records of the whole run. A failed download throws out of block_on, and its
  // progress is dropped.
  Result download(std::uint32_t major) {
    auto queue = std::make_shared<download::ProgressQueue>(1024);
    Result r;
    r.program = rt_.block_on(download_java_version(data_dir(), major, services(), download::ProgressSender(queue), locks_));
    while (auto p = queue->try_receive()) r.progress.push_back(std::move(*p));
    return r;
  }
  std::string download_error(std::uint32_t major) {
    return test::error_of([&] { download(major); });
  }
  // Moves the service addresses to the test server's origin, and keeps the platform fixed to Linux
  // x64 whatever machine runs the test.
  version::InstallServices services() {
    return {http_, downloader_, http::Endpoints{}.at_origin(server_.base_url()), kLinux};
  }
  stdfs::path runtime_dir() const { return data_dir() / "java/jdk-17.0.9+9-jre"; }

  // The order of the members matters. The downloader is built from http_, which must therefore
  // come first, and the runtime is declared last so that it is destroyed before the server, the
  // client and the locks its tasks use.
  test::TestHttpServer server_;
  test::AdoptiumRelease release_;
  http::HttpClient http_;
  download::Downloader downloader_ = std::make_shared<download::DownloadManager>(http_);
  // Shared by the calls of one test. Two downloads of the same major can only wait for each other
  // when they are given the same locks.
  JavaDownloadLocks locks_;
  runtime::Runtime rt_{{.workers = 4, .blocking_threads = 8}};
};

TEST_F(JavaDownload, FetchesVerifiesAndUnpacksTheJre) {
  const Result r = download(17);
  EXPECT_EQ(r.program, (runtime_dir() / "bin/java").string());

  // The request names the JRE for this platform.
  const auto asked = server_.requests().front();
  EXPECT_EQ(asked.path, "/v3/assets/feature_releases/17/ga");
  EXPECT_THAT(asked.query, HasSubstr("architecture=x64"));
  EXPECT_THAT(asked.query, HasSubstr("image_type=jre"));
  EXPECT_THAT(asked.query, HasSubstr("os=linux"));

  // Progress of the archive, ending complete with its size.
  ASSERT_FALSE(r.progress.empty());
  EXPECT_EQ(r.progress.back().url, server_.url(release_.archive_path()));
  EXPECT_EQ(r.progress.back().status.state, records::DownloadState::complete);
  EXPECT_EQ(r.progress.back().downloaded, release_.archive.size());
  EXPECT_EQ(r.progress.back().total, release_.archive.size());

  // The archive is gone; the runtime answers the scan.
  EXPECT_TRUE(stdfs::is_empty(data_dir() / "tmp"));
  // Scanning runs the unpacked program, so this also shows that the archive's bin/java kept its
  // execute permission.
  const auto found = rt_.block_on(scan_java_installs(data_dir(), kLinux));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], (records::JavaInstall{r.program, 17, "Eclipse Adoptium", "x64"}));

  // A runtime in place is answered without fetching the archive again.
  EXPECT_EQ(download(17).program, r.program);
  // The count is still 1 after two downloads, so the second call returned the program already in
  // the java folder.
  EXPECT_EQ(server_.count(release_.archive_path()), 1u);
}

// The answer is expected under the release name and not under feature_releases, and the folder
// takes its name from that release: jdk8u312-b07 becomes jdk8u312-b07-jre.
TEST_F(JavaDownload, Java8IsThePinnedBuild) {
  test::AdoptiumRelease eight;
  eight.major = 8;
  eight.release_name = "jdk8u312-b07";
  eight.archive = test::runtime_archive("jdk8u312-b07-jre", "1.8.0_312");
  test::serve_adoptium(server_, eight);
  EXPECT_EQ(download(8).program, (data_dir() / "java/jdk8u312-b07-jre/bin/java").string());
  EXPECT_EQ(server_.count("/v3/assets/release_name/eclipse/jdk8u312-b07"), 1u);
}

TEST_F(JavaDownload, AWrongChecksumIsRefusedAndNothingIsUnpacked) {
  // The announced checksum belongs to other bytes, so the archive arrives complete and fails only
  // at the comparison. The java folder must not even be created, and the temporary file has to be
  // gone.
  release_.sha256 = test::sha256_hex("other bytes");
  test::serve_adoptium(server_, release_);
  const std::string error = download_error(17);
  EXPECT_THAT(error, StartsWith("Adoptium download failed: Checksum mismatch for "));
  EXPECT_FALSE(stdfs::exists(data_dir() / "java"));
  EXPECT_TRUE(stdfs::is_empty(data_dir() / "tmp"));
}

TEST_F(JavaDownload, FailuresOfEachStepNameTheirCause) {
  server_.on(release_.answer_path(), test::Reply::status_only(404));
  EXPECT_THAT(download_error(17),
              StartsWith("Adoptium download failed: HTTP status client error (404 Not Found) for url (" +
                         server_.url("/v3/assets/feature_releases/17/ga") + ")"));

  server_.on(release_.answer_path(), test::Reply::json("[]"));
  EXPECT_EQ(download_error(17), "Adoptium download failed: Adoptium lists no release");

  test::serve_adoptium(server_, release_);
  // Set after serve_adoptium has put a good answer back, so the question succeeds and only the
  // archive request fails.
  server_.on(release_.archive_path(), test::Reply::status_only(503));
  EXPECT_THAT(download_error(17), StartsWith("Adoptium download failed: "));

  // Archives that arrive whole but cannot become a runtime.
  release_.archive = test::make_tar_gz({test::tar_file("jdk/lib/modules", "x")});
  test::serve_adoptium(server_, release_);
  EXPECT_EQ(download_error(17), "Java binary not found after extraction");

  // The archive holds a usable bin/java as well, so the refusal can only be due to the entry that
  // climbs out. Nothing of the good part may stay behind either.
  release_.archive = test::make_tar_gz({test::tar_file("jdk/bin/java", "x", 0755), test::tar_file("../escape", "x")});
  test::serve_adoptium(server_, release_);
  EXPECT_EQ(download_error(17), "spawn_blocking: archive entry leaves the runtime folder: ../escape");
  EXPECT_FALSE(stdfs::exists(data_dir() / "escape"));
  EXPECT_FALSE(stdfs::exists(runtime_dir()));
}

TEST_F(JavaDownload, ConcurrentDownloadsOfOneMajorFetchOnce) {
  // Slow enough that the second call arrives while the first downloads.
  server_.on(release_.archive_path(), [&](const test::RecordedRequest&) {
    auto reply = test::Reply::bytes(release_.archive);
    reply.delay = std::chrono::milliseconds(200);
    return reply;
  });
  // Each call blocks its own thread, so two threads are needed to have both under way at once. The
  // later one must end with the same path, and the single archive request shows that it used the
  // first one's result.
  auto first = std::async(std::launch::async, [&] { return download(17).program; });
  auto second = std::async(std::launch::async, [&] { return download(17).program; });
  EXPECT_EQ(first.get(), (runtime_dir() / "bin/java").string());
  EXPECT_EQ(second.get(), (runtime_dir() / "bin/java").string());
  EXPECT_EQ(server_.count(release_.archive_path()), 1u);
}

}  // namespace
}  // namespace orv::core::java
