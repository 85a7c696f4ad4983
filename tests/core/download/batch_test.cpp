/*
 * Checks how a list of tasks is cut down to one task per destination, and how whole batches run
 * against a loopback server. Most batch tests use the fixture's batch(), which waits for
 * download_all and then drains the progress queue, so a test can compare the outcome, the records,
 * the server's request log and the files on disk. Tests that need two batches at once, a tiny
 * queue or a replaced fetch step build their own queues and coroutines. Where batches run side by
 * side, the expected request counts depend on shared permits and on taking turns at one
 * destination.
 */
#include "download_fixture.hpp"

#include "base/fs.hpp"
#include "support/log_capture.hpp"

#include <asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>

namespace orv::core::download {
namespace {

namespace stdfs = std::filesystem;
using records::DownloadState;
using records::DownloadTask;
using test::Reply;
using namespace asio::experimental::awaitable_operators;

// Leaves the SHA-256 and the size unset. A missing sha1 is not the same as an empty one: nullopt
// means there is nothing to check, while an empty string is a digest that no file matches.
DownloadTask make(std::string url, std::string dest, std::optional<std::string> sha1 = std::nullopt) {
  DownloadTask t;
  t.url = std::move(url);
  t.dest = std::move(dest);
  t.expected_sha1 = std::move(sha1);
  return t;
}

// The task held for a destination gives way once at most, when it has no sha1 and a later one has.
// In the first case u1 holds "/d/a", u2 brings "s2" and replaces it, and u3 changes nothing
// because a sha1 is already held, which leaves {"u2"}.
TEST(MergeByDestination, KeepsTheFirstTaskUnlessALaterOneBringsTheFirstSha1) {
  const struct {
    const char* name;
    std::vector<DownloadTask> in;
    std::vector<std::string> urls;  // of the merged tasks, in order
  } cases[] = {
      {"first without sha1, then two with", {make("u1", "/d/a"), make("u2", "/d/a", "s2"), make("u3", "/d/a", "s3")},
       {"u2"}},
      {"both without sha1", {make("u1", "/d/a"), make("u2", "/d/a")}, {"u1"}},
      {"both with sha1", {make("u1", "/d/a", "s1"), make("u2", "/d/a", "s2")}, {"u1"}},
      {"separators and '.' parts do not count",
       {make("u1", "/d/x/a"), make("u2", "\\d\\x\\a"), make("u3", "/d/./x//a"), make("u4", "/d/x/./a", "s")},
       {"u4"}},
      {"a doubled leading separator, a trailing one and a leading '.' part",
       {make("u1", "/d/a"), make("u2", "//d/a"), make("u3", "d/a/"), make("u4", "./d/a"), make("u5", "d/a")},
       {"u1", "u3"}},
      {"'..' and '.x' parts count", {make("u1", "/d/../a"), make("u2", "/a"), make("u3", "/d/.x"), make("u4", "/d/x")},
       {"u1", "u2", "u3", "u4"}},
      {"letter case counts", {make("u1", "/d/x/a"), make("u2", "/d/X/a"), make("u3", "/d/x/A")}, {"u1", "u2", "u3"}},
      {"relative and absolute differ", {make("u1", "d/a"), make("u2", "/d/a")}, {"u1", "u2"}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> urls;
    // Each url is used once within a case, so the list of urls shows both which task won and where
    // it stands in the result.
    for (const auto& t : merge_by_destination(c.in)) urls.push_back(t.url);
    EXPECT_EQ(urls, c.urls);
  }
  // The winner is taken whole.
  DownloadTask full = make("u2", "/d/a", "s2");
  // These fields are missing from u1, so a merge that only copied the sha1 over to u1 would
  // compare unequal below.
  full.expected_sha256 = "h";
  full.expected_size = 5;
  EXPECT_EQ(merge_by_destination({make("u1", "/d/a"), full}), std::vector<DownloadTask>{full});
}

class BatchDownload : public DownloadTest {};

// Successes count tasks after the merge, so three tasks for one file give 1. The task for "/two"
// wins as the first with a sha1, and the other two urls must not be requested.
TEST_F(BatchDownload, TasksForOneDestinationFetchOneFile) {
  server.on("/one", Reply::bytes("one"));
  server.on("/two", Reply::bytes("two"));
  server.on("/three", Reply::bytes("three"));
  const auto dest = (dir / "same.bin").string();
  const auto run = batch({make(server.url("/one"), dest), make(server.url("/two"), dest, sha1_of("two")),
                          make(server.url("/three"), dest, sha1_of("three"))});
  EXPECT_EQ(run.outcome.successes, 1u);
  EXPECT_TRUE(run.outcome.failures.empty());
  EXPECT_EQ(fs::read_file(dest), "two");
  // An ASSERT, because the next line reads element 0 and must not run on an empty log.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/two");
}

// One batch mixes a 404, a good download, a wrong checksum and a file that is already there. A
// skipped file counts as a success, so the result is 2 successes ("/ok" and "/skip") and 2
// failures.
TEST_F(BatchDownload, EveryFailedFileGetsOneFailedRecordAndAnEntry) {
  server.on("/ok", Reply::bytes("fine"));
  server.on("/bad", Reply::bytes("wrong"));
  // The file matches the sha1 of its task, so it is skipped before any request. That is why
  // "/skip" needs no reply on the server.
  dir.write("skip", "kept");
  std::vector<DownloadTask> tasks = {
      make(server.url("/missing?sig=secret"), (dir / "m").string()),
      make(server.url("/ok"), (dir / "ok").string()),
      make(server.url("/bad"), (dir / "bad").string(), std::string(40, 'f')),
      make(server.url("/skip"), (dir / "skip").string(), sha1_of("kept")),
  };
  // Has to exist before the batch starts, since the warnings are logged while it runs.
  test::LogCapture logs;
  const auto run = batch(tasks);
  EXPECT_EQ(run.outcome.successes, 2u);
  ASSERT_EQ(run.outcome.failures.size(), 2u);
  // The failures are expected in the order of the tasks, here the first and the third.
  EXPECT_EQ(run.outcome.failures[0].task, tasks[0]);
  EXPECT_EQ(run.outcome.failures[1].task, tasks[2]);
  // Error texts and log lines show the url without its query, so the expected texts are built from
  // the bare path.
  const std::string missing = server.url("/missing");
  const std::string reason404 = "Download failed: " + missing + ": HTTP status client error (404 Not Found) for url (" +
                                missing + ")";
  EXPECT_EQ(run.outcome.failures[0].reason, reason404);
  EXPECT_EQ(run.outcome.failures[1].reason, "Checksum mismatch for " + (dir / "bad").string() + ": expected " +
                                                std::string(40, 'f') + ", got " + sha1_of("wrong"));

  // Records of different files may be mixed in the queue, and only the order within one file is
  // tested. The key is the full url with its query, because records carry the task's url
  // unchanged.
  std::map<std::string, std::vector<std::string>> by_url;
  for (const auto& r : run.records) by_url[r.url].push_back(describe(r));
  EXPECT_EQ(by_url[tasks[0].url], (std::vector<std::string>{"downloading 0 null", "failed 0 null " + reason404}));
  // The "failed" record comes from the batch: download_file on its own throws and ends its records
  // at "downloading" or "verifying".
  EXPECT_EQ(by_url[tasks[2].url].back(), "failed 0 null " + run.outcome.failures[1].reason);
  EXPECT_EQ(by_url[tasks[3].url], std::vector<std::string>{"skipped 0 null"});
  EXPECT_EQ(by_url[tasks[1].url].back(), "complete 4 4");
  EXPECT_TRUE(logs.contains("WARN orvik_core::download: download failed " + missing + ": " + reason404));
  // The query string may carry a credential, so no part of it may reach the log.
  EXPECT_EQ(logs.all_text().find("secret"), std::string::npos);
}

// batch() also expects the queue to be closed, which matters here: with no file to download, a
// reader would otherwise wait forever.
TEST_F(BatchDownload, EmptyBatchDoesNothing) {
  const auto run = batch({});
  EXPECT_EQ(run.outcome.successes, 0u);
  EXPECT_TRUE(run.outcome.failures.empty());
  EXPECT_TRUE(run.records.empty());
}

// Two batches started at once share the 8 permits: the server never sees more than 8
// requests at a time, and does see 8.
TEST_F(BatchDownload, TwoBatchesAtOnceShareEightPermits) {
  Reply slow = Reply::bytes(pattern(20'000));
  // The delay keeps requests open long enough to overlap. Without it they could finish so quickly
  // that the peak never reaches 8.
  slow.delay = std::chrono::milliseconds(150);
  server.otherwise([slow](const test::RecordedRequest&) { return slow; });
  std::vector<DownloadTask> a, b;
  // Every task has a destination of its own, so neither merging nor waiting for another writer
  // lowers the number of parallel requests.
  for (int i = 0; i < 12; ++i) {
    a.push_back(make(server.url("/a" + std::to_string(i)), (dir / ("a" + std::to_string(i))).string()));
    b.push_back(make(server.url("/b" + std::to_string(i)), (dir / ("b" + std::to_string(i))).string()));
  }
  // Nobody reads these queues during the run, so they must have room for every record, or the
  // downloads would wait for space that never comes.
  auto qa = std::make_shared<ProgressQueue>(4096), qb = std::make_shared<ProgressQueue>(4096);
  // A coroutine lambda keeps its parameters in its own frame but reads captures from the lambda
  // object. Passing everything by value avoids depending on how long that object lives.
  auto both = [](Downloader d, std::vector<DownloadTask> a, std::vector<DownloadTask> b, ProgressSender sa,
                 ProgressSender sb) -> runtime::Task<std::size_t> {
    // The && operator starts both batches and resumes when both are done. Awaiting them one after
    // the other would never make them compete for permits.
    auto [one, two] = co_await (download_all(d, std::move(a), std::move(sa)) && download_all(d, std::move(b), std::move(sb)));
    co_return one.successes + two.successes;
  };
  EXPECT_EQ(rt.block_on(both(downloader, a, b, ProgressSender(qa), ProgressSender(qb))), 24u);
  // Separate limits per batch would let this rise to 16, and a lower figure would mean that
  // permits lie idle.
  EXPECT_EQ(server.peak_in_flight(), 8u);
  EXPECT_EQ(server.requests().size(), 24u);
  EXPECT_TRUE(qa->closed());
  EXPECT_TRUE(qb->closed());
}

// Two batches that want one destination at once (two installs of one version, two packs
// sharing a library): the second waits for the first writer, then finds the file done.
TEST_F(BatchDownload, TwoBatchesWritingOneDestinationTakeTurns) {
  const std::string body = pattern(320'000, 21);
  Reply slow = Reply::bytes(body);
  // 320,000 bytes in pieces of 4,096 make 79 chunks, each with a pause, so the first writer is
  // still busy when the second batch reaches the same destination.
  slow.chunk_size = 4 * 1024;
  slow.chunk_delay = std::chrono::milliseconds(1);
  server.on("/shared", slow);
  const struct {
    const char* name;
    bool partial_on_disk;
    bool with_sha1;
    // With a sha1 the second batch finds the finished file and skips it, so 1 request is made in
    // all. Without one it has to ask with "bytes=320000-", which makes 2.
    std::size_t requests;  // the second batch's is a Range request answered 416 without a digest
  } cases[] = {
      {"nothing on disk", false, true, 1},
      {"a partial file on disk", true, true, 1},
      {"nothing on disk, no digest", false, false, 2},
      {"a partial file on disk, no digest", true, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The server lives through all cases, so the log is emptied to make the request count belong
    // to one case.
    server.clear_log();
    const std::string dest = (dir / (std::string("shared-") + c.name)).string();
    // The first writer resumes from these 100,000 bytes. That still takes a single request, so the
    // expected counts match those of an empty disk.
    if (c.partial_on_disk) dir.write(stdfs::path(dest + ".part").filename(), body.substr(0, 100'000));
    const DownloadTask t = make(server.url("/shared"), dest, c.with_sha1 ? std::optional(sha1_of(body)) : std::nullopt);
    auto both = [](Downloader d, DownloadTask t) -> runtime::Task<std::pair<BatchOutcome, BatchOutcome>> {
      // The same task goes into two separate batches. Inside one batch the duplicates would be
      // merged and there would be no second writer to wait.
      std::vector<DownloadTask> a{t}, b{t};
      auto [one, two] =
          co_await (download_all(d, std::move(a), ProgressSender()) && download_all(d, std::move(b), ProgressSender()));
      co_return std::pair(std::move(one), std::move(two));
    };
    const auto outcomes = rt.block_on(both(downloader, t));
    for (const BatchOutcome* o : {&outcomes.first, &outcomes.second}) {
      EXPECT_EQ(o->successes, 1u);
      EXPECT_TRUE(o->failures.empty()) << (o->failures.empty() ? "" : o->failures[0].reason);
    }
    EXPECT_EQ(fs::read_file(dest), body);
    EXPECT_FALSE(stdfs::exists(dest + ".part"));
    EXPECT_EQ(server.requests().size(), c.requests);
  }
}

// A queue with room for two records and a slow reader: the transfers wait for room
// (blocking-pool threads included) and every record arrives, in order per file.
TEST_F(BatchDownload, AFullQueueHoldsTheDownloadsBackAndLosesNothing) {
  // Large enough to arrive in several chunks, so each file sends more records than the queue can
  // hold.
  const std::string body = pattern(600'000, 5);
  server.otherwise([body](const test::RecordedRequest&) { return Reply::bytes(body); });
  std::vector<DownloadTask> tasks;
  for (int i = 0; i < 6; ++i)
    tasks.push_back(make(server.url("/f" + std::to_string(i)), (dir / ("f" + std::to_string(i))).string(),
                         sha1_of(body)));
  auto queue = std::make_shared<ProgressQueue>(2);
  auto run = [](Downloader d, std::vector<DownloadTask> tasks,
                std::shared_ptr<ProgressQueue> q) -> runtime::Task<std::vector<records::DownloadProgress>> {
    auto slow_reader = [](std::shared_ptr<ProgressQueue> q) -> runtime::Task<std::vector<records::DownloadProgress>> {
      std::vector<records::DownloadProgress> out;
      // The loop ends when receive gives nothing, which needs the batch to close the queue. If it
      // stayed open, the combined wait below would never finish.
      while (auto r = co_await q->receive()) {
        out.push_back(std::move(*r));
        co_await runtime::sleep_for(std::chrono::milliseconds(2));
      }
      co_return out;
    };
    // The reader must run beside the batch. Starting it afterwards would deadlock, since the
    // transfers stop as soon as two records are waiting.
    auto [outcome, records] = co_await (download_all(d, std::move(tasks), ProgressSender(q)) && slow_reader(q));
    // Only an EXPECT works here: an ASSERT contains a plain return, which a coroutine does not
    // allow.
    EXPECT_EQ(outcome.successes, 6u);
    co_return records;
  };
  const auto records = rt.block_on(run(downloader, tasks, queue));

  std::map<std::string, std::vector<records::DownloadProgress>> by_url;
  for (const auto& r : records) by_url[r.url].push_back(r);
  ASSERT_EQ(by_url.size(), 6u);
  for (const auto& [url, list] : by_url) {
    SCOPED_TRACE(url);
    // Five records are the start, at least two body counts, "verifying" and "complete". The
    // indexes counted from the end below rely on this minimum.
    ASSERT_GE(list.size(), 5u);
    EXPECT_EQ(describe(list.front()), "downloading 0 null");
    // The last two records are left out because they repeat the final count. With five records
    // only i = 2 is compared, against the first body count at index 1.
    for (std::size_t i = 2; i + 2 < list.size(); ++i) EXPECT_GT(list[i].downloaded, list[i - 1].downloaded);
    EXPECT_EQ(describe(list[list.size() - 3]), "downloading 600000 600000");
    EXPECT_EQ(describe(list[list.size() - 2]), "verifying 600000 600000");
    EXPECT_EQ(describe(list.back()), "complete 600000 600000");
  }
  for (const auto& t : tasks) EXPECT_EQ(fs::read_file(t.dest), body);
}

// An exception in one job must not end the batch: the third task still runs after the second
// throws, which gives 2 successes and 1 failure.
TEST_F(BatchDownload, AJobThatDiesCountsAsAFailure) {
  auto queue = std::make_shared<ProgressQueue>(64);
  // Stands in for the real download. A normal return counts as a success and sends no record, so
  // any record in the queue was sent by run_batch itself.
  FetchFile fetch = [](const DownloadTask& t, const ProgressSender&, std::string&) {
    if (t.url == "boom") throw std::runtime_error("vector too long");
  };
  test::LogCapture logs;
  // run_batch is called directly here rather than through download_all, so the test supplies the
  // permits and buffers.
  runtime::Semaphore permits(8);
  ScratchBuffers scratch;
  const BatchOutcome outcome =
      rt.block_on(run_batch({make("fine", "/d/1"), make("boom", "/d/2"), make("fine", "/d/3")},
                             ProgressSender(queue), permits, scratch, fetch));
  EXPECT_EQ(outcome.successes, 2u);
  ASSERT_EQ(outcome.failures.size(), 1u);
  EXPECT_EQ(outcome.failures[0].reason, "download task panicked: vector too long");
  const auto records = rt.block_on(drain(queue));
  // Just the failure leaves a record, because the fetch step above sends none for the two tasks
  // that succeed.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(describe(records[0]), "failed 0 null download task panicked: vector too long");
  EXPECT_TRUE(logs.contains("WARN orvik_core::download: download task panicked: vector too long"));
}

}  // namespace
}  // namespace orv::core::download
