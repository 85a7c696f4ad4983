#include "core/download/skip_checks.hpp"

#include "base/fs.hpp"
#include "download_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace orv::core::download {
namespace {

using records::DownloadTask;
using test::Reply;

class SkipChecksTest : public DownloadTest {
 protected:
  DownloadTask file_task(const std::string& name, const std::string& expected) const {
    DownloadTask t = task("/" + name, name);
    t.expected_sha1 = sha1_of(expected);
    t.expected_size = expected.size();
    return t;
  }

  void run(SkipChecks& checks) {
    rt.block_on([](SkipChecks& c, Downloader d) -> runtime::Task<void> { co_await c.run(d); }(checks, downloader));
  }

  // `sender` sends into `queue`.
  BatchRun batch_with(std::vector<DownloadTask> tasks, std::shared_ptr<SkipChecks> checks,
                      std::shared_ptr<ProgressQueue> queue, ProgressSender sender) {
    BatchRun out;
    out.outcome = rt.block_on(download_all(downloader, std::move(tasks), std::move(sender), std::move(checks)));
    EXPECT_TRUE(queue->closed());
    out.records = rt.block_on(drain(queue));
    return out;
  }
};

// A finding answers for the digest it was made for and for the file as it was read.
TEST_F(SkipChecksTest, FindingsHoldForTheirDigestAndTheUnchangedFileOnly) {
  dir.write("whole", "whole bytes");
  dir.write("damaged", "damaged bytes");
  const std::vector<DownloadTask> tasks = {file_task("whole", "whole bytes"), file_task("damaged", "other bytes"),
                                           file_task("missing", "any")};
  SkipChecks checks({tasks});
  EXPECT_EQ(checks.size(), 3u);
  run(checks);

  const auto whole = dir / "whole";
  EXPECT_EQ(checks.take(whole, sha1_of("whole bytes"), *stamp_of(whole)), std::optional<bool>(true));
  EXPECT_EQ(checks.take(dir / "damaged", sha1_of("other bytes"), *stamp_of(dir / "damaged")),
            std::optional<bool>(false));
  EXPECT_EQ(checks.take(whole, sha1_of("something else"), *stamp_of(whole)), std::nullopt);  // other digest
  EXPECT_EQ(checks.take(dir / "unknown", sha1_of("x"), *stamp_of(whole)), std::nullopt);     // never added
  // Written again since (same bytes, a new file): the finding no longer counts.
  fs::write_atomic(whole, "whole bytes");
  EXPECT_EQ(checks.take(whole, sha1_of("whole bytes"), *stamp_of(whole)), std::nullopt);
  // A file that was missing has no finding once it is there.
  dir.write("missing", "any");
  EXPECT_EQ(checks.take(dir / "missing", sha1_of("any"), *stamp_of(dir / "missing")), std::nullopt);
}

// Once armed, each wanted file found whole is reported once, with the first task's
// address, whether it was found before or after arming; the batch then passes it by and
// fetches only what is not whole. Files the batch does not want are never reported.
TEST_F(SkipChecksTest, ArmedChecksReportWholeFilesOnceAndTheBatchPassesThemBy) {
  for (bool arm_first : {true, false}) {
    SCOPED_TRACE(arm_first ? "armed before the checks ran" : "armed after the checks ran");
    server.clear_log();
    server.on("/damaged", Reply::bytes("damaged, fixed"));
    dir.write("a", "aaa");
    dir.write("b", "bbb");
    dir.write("damaged", "damaged, FIXED");  // same size: fetched again from the start
    dir.write("unwanted", "uuu");
    const std::vector<DownloadTask> seen = {file_task("a", "aaa"), file_task("b", "bbb"),
                                            file_task("damaged", "damaged, fixed"), file_task("unwanted", "uuu")};
    auto checks = std::make_shared<SkipChecks>(std::initializer_list<std::span<const DownloadTask>>{seen});
    DownloadTask again = file_task("a", "aaa");
    again.url = server.url("/a-elsewhere");
    const std::vector<DownloadTask> wanted = {seen[0], seen[1], seen[2], again};

    auto queue = std::make_shared<ProgressQueue>(64);
    ProgressSender sender(queue);  // one link: the queue closes when its last copy goes
    auto arm = [&] {
      checks->arm(sender);
      checks->want(wanted);
    };
    if (arm_first) arm();
    run(*checks);
    if (!arm_first) arm();
    checks->disarm();
    EXPECT_TRUE(checks->reported(seen[0]));
    EXPECT_TRUE(checks->reported(seen[1]));
    EXPECT_FALSE(checks->reported(seen[2]));
    EXPECT_FALSE(checks->reported(seen[3]));

    const BatchRun run = batch_with(wanted, checks, queue, std::move(sender));
    EXPECT_EQ(run.outcome.successes, 3u);
    EXPECT_TRUE(run.outcome.failures.empty());
    std::map<std::string, std::vector<std::string>> by_url;
    for (const auto& r : run.records) by_url[r.url].push_back(describe(r));
    EXPECT_EQ(by_url.size(), 3u);
    EXPECT_EQ(by_url[seen[0].url], std::vector<std::string>{"skipped 0 null"});
    EXPECT_EQ(by_url[seen[1].url], std::vector<std::string>{"skipped 0 null"});
    EXPECT_EQ(by_url[seen[2].url].back(), "complete 14 14");
    EXPECT_EQ(fs::read_file(dir / "damaged"), "damaged, fixed");
    // Only the damaged file was asked for (a Range from its end, refused, then all of it).
    ASSERT_FALSE(server.requests().empty());
    for (const auto& r : server.requests()) EXPECT_EQ(r.path, "/damaged");
  }
}

// Tests published while run() is under way are made too; run() ends with the last
// publish, or at once on stop() however many are still to come.
TEST_F(SkipChecksTest, RunTakesTestsPublishedLaterAndEndsWithTheLastOrOnStop) {
  for (const char* name : {"a", "b", "c"}) dir.write(name, name);
  auto add = [&](SkipChecks& checks, const char* name) {
    checks.add({(dir / name).native()}, sha1_of(name), 1);
  };
  SkipChecks checks(3, 3 * ((dir / "a").native().size() + 40));
  add(checks, "a");
  checks.publish(false);
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    add(checks, "b");
    add(checks, "c");
    checks.publish(true);
  });
  run(checks);  // returns once "b" and "c" are made as well
  later.join();
  checks.index();
  for (const char* name : {"a", "b", "c"})
    EXPECT_EQ(checks.take(dir / name, sha1_of(name), *stamp_of(dir / name)), std::optional<bool>(true)) << name;

  SkipChecks waiting(2, 2 * ((dir / "a").native().size() + 40));
  add(waiting, "a");
  waiting.publish(false);  // more would come
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    waiting.stop();
  });
  run(waiting);
  stopper.join();
}

// However the last publish, a stop and the workers' ends fall, run() ends once, and
// only after its last test.
TEST_F(SkipChecksTest, RunEndsOnceWhateverTheOrderOfTheLastPublishAndStop) {
  for (const char* name : {"a", "b", "c"}) dir.write(name, name);
  enum class Then { publish, stop, publish_and_stop };
  for (Then then : {Then::publish, Then::stop, Then::publish_and_stop}) {
    for (int round = 0; round < 40; ++round) {
      SkipChecks checks(3, 3 * ((dir / "a").native().size() + 40));
      checks.add({(dir / "a").native()}, sha1_of("a"), 1);
      checks.publish(false);
      std::thread other([&] {
        if (then != Then::stop) {
          checks.add({(dir / "b").native()}, sha1_of("b"), 1);
          checks.add({(dir / "c").native()}, sha1_of("c"), 1);
          checks.publish(true);
        }
        if (then != Then::publish) checks.stop();
      });
      run(checks);
      other.join();
      EXPECT_EQ(downloader->permits().available(), DownloadManager::permit_count);
    }
  }
}

// Stopped before it ran, the checks leave every test to the batch, which makes them as
// it always does.
TEST_F(SkipChecksTest, StoppedChecksLeaveTheTestsToTheBatch) {
  server.on("/damaged", Reply::bytes("good"));
  dir.write("whole", "whole bytes");
  dir.write("damaged", "bad!");
  const std::vector<DownloadTask> tasks = {file_task("whole", "whole bytes"), file_task("damaged", "good")};
  auto checks = std::make_shared<SkipChecks>(std::initializer_list<std::span<const DownloadTask>>{tasks});
  checks->stop();
  run(*checks);
  EXPECT_EQ(checks->take(dir / "whole", sha1_of("whole bytes"), *stamp_of(dir / "whole")), std::nullopt);

  auto queue = std::make_shared<ProgressQueue>(64);
  const BatchRun run = batch_with(tasks, checks, queue, ProgressSender(queue));
  EXPECT_EQ(run.outcome.successes, 2u);
  std::vector<std::string> last;
  for (const auto& r : run.records)
    if (r.status.state == records::DownloadState::skipped || r.status.state == records::DownloadState::complete)
      last.push_back(r.url + " " + describe(r));
  std::sort(last.begin(), last.end());
  EXPECT_EQ(last, (std::vector<std::string>{tasks[1].url + " complete 4 4", tasks[0].url + " skipped 0 null"}));
  EXPECT_EQ(fs::read_file(dir / "damaged"), "good");
}

}  // namespace
}  // namespace orv::core::download
