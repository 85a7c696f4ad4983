/*
 * Follows single downloads from the first look at the disk to the final move into place, including
 * resumes, digest checks, server errors and stalls. A test usually sets a reply on the loopback
 * server, puts files where an earlier run might have left them, calls fetch, and then compares the
 * error, the records, the destination, the "<dest>.part" file and the Range headers received.
 * Tables of cases share one server and folder, so they use separate file names, or outcomes that
 * leave the same state behind, and clear the request log when they count requests.
 */
#include "download_fixture.hpp"

#include "base/fs.hpp"
#include "support/log_capture.hpp"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace orv::core::download {
namespace {

namespace stdfs = std::filesystem;
using records::DownloadState;
using test::LogCapture;
using test::Reply;

// Writes a missing total as describe does, so the two texts can be compared.
std::string total_text(std::optional<std::uint64_t> t) { return t ? std::to_string(*t) : "null"; }

// The records after `lead`: per-chunk "downloading" counts rising past `from` up to `to`,
// then "verifying" and "complete" at `to`, every one with `total`.
void expect_body(const FileRun& run, const std::vector<std::string>& lead, std::uint64_t from, std::uint64_t to,
                 std::optional<std::uint64_t> total) {
  const auto got = run.described();
  // Guards the iterators and the indexes from the end. A failed ASSERT leaves just this helper,
  // and the calling test goes on.
  ASSERT_GE(got.size(), lead.size() + 2) << ::testing::PrintToString(got);
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + static_cast<long>(lead.size())), lead);
  std::uint64_t last = from;
  // Covers what lies between the lead and the last two records. With one lead and five records,
  // indexes 1 and 2 are checked as body counts, and 3 and 4 are the tail.
  for (std::size_t i = lead.size(); i + 2 < run.records.size(); ++i) {
    const auto& r = run.records[i];
    EXPECT_EQ(r.status.state, DownloadState::downloading) << got[i];
    EXPECT_GT(r.downloaded, last) << got[i];
    EXPECT_EQ(r.total, total) << got[i];
    last = r.downloaded;
  }
  // Also holds without any body record, but only if from and to are equal.
  EXPECT_EQ(last, to);
  const std::string tail = std::to_string(to) + " " + total_text(total);
  EXPECT_EQ(got[got.size() - 2], "verifying " + tail);
  EXPECT_EQ(got.back(), "complete " + tail);
  for (const auto& r : run.records) {
    EXPECT_EQ(r.url.substr(0, 7), "http://");
    EXPECT_FALSE(r.dest.empty());
  }
}

// Adds to the whole name instead of replacing the extension: "big.bin" becomes "big.bin.part", so
// files that differ only in extension keep separate partial files.
stdfs::path part_of(const stdfs::path& dest) { return dest.string() + ".part"; }

class FileDownload : public DownloadTest {};

TEST_F(FileDownload, NewFileIsStreamedVerifiedAndMovedIntoPlace) {
  const std::string body = pattern(700'000);
  server.on("/big.bin", Reply::bytes(body));
  // The folders "sub/dir" are not created by the test, so the download has to make them.
  auto t = task("/big.bin", "sub/dir/big.bin");
  t.expected_sha1 = sha1_of(body);
  t.expected_sha256 = sha256_of(body);
  t.expected_size = 1;  // never compared

  const FileRun run = fetch(t);
  EXPECT_EQ(run.error, std::nullopt);
  // The first record has no total because it is sent before the answer arrives. The later ones
  // take 700000 from the answer.
  expect_body(run, {"downloading 0 null"}, 0, body.size(), body.size());
  EXPECT_EQ(fs::read_file(t.dest), body);
  EXPECT_FALSE(stdfs::exists(part_of(t.dest)));
  EXPECT_FALSE(server.requests().at(0).has_header("Range"));
}

// The sha1 of the file at the destination is checked before anything else is reported, so
// "skipped" is the only record and there is no "downloading" before it.
TEST_F(FileDownload, FileWithTheExpectedSha1IsSkippedWithoutARequest) {
  auto t = task("/a", "a.bin");
  dir.write("a.bin", "already here");
  t.expected_sha1 = sha1_of("already here");
  LogCapture logs;
  const FileRun run = fetch(t);
  EXPECT_EQ(run.error, std::nullopt);
  EXPECT_EQ(run.described(), std::vector<std::string>{"skipped 0 null"});
  EXPECT_EQ(server.requests().size(), 0u);
  EXPECT_TRUE(logs.contains("DEBUG orvik_core::download: skip (sha1 ok): " + t.dest.string()));
}

// Every way the bytes already on disk are taken up again.
TEST_F(FileDownload, ResumeTakesUpThePartialFileOrStartsOver) {
  const std::string body = pattern(300'000, 7);
  const std::size_t have = 123'456;
  struct Case {
    const char* name;
    bool in_part;       // the partial bytes are in "<dest>.part" (else at the destination)
    bool honour_range;  // the server answers 206 (else 200 with the whole file)
    bool with_sha1;
  } cases[] = {
      {"part file, 206", true, true, true},
      {"partial file at the destination, 206", false, true, true},
      {"part file, 206, no digest", true, true, false},
      {"server ignores Range", true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.clear_log();
    Reply reply = Reply::bytes(body);
    reply.honour_range = c.honour_range;
    server.on("/r", reply);
    // The case name is part of the file name, so no case finds the finished file of an earlier
    // one.
    auto t = task("/r", std::string("r-") + c.name);
    if (c.with_sha1) t.expected_sha1 = sha1_of(body);
    dir.write((c.in_part ? part_of(t.dest) : t.dest).filename(), body.substr(0, have));

    const FileRun run = fetch(t);
    EXPECT_EQ(run.error, std::nullopt);
    // The start record reports what is on disk before the server has answered, so it shows 123456
    // even when those bytes are dropped later.
    const std::string lead = "downloading " + std::to_string(have) + " null";
    // After a 206 the counts go on from 123456. After a 200 they begin again from 0.
    if (c.honour_range)
      expect_body(run, {lead}, have, body.size(), body.size());
    else
      expect_body(run, {lead}, 0, body.size(), body.size());
    EXPECT_EQ(fs::read_file(t.dest), body);
    EXPECT_FALSE(stdfs::exists(part_of(t.dest)));
    // Offsets count from 0, so the first missing byte has the offset 123456, the number of bytes
    // already held.
    EXPECT_EQ(server.requests().at(0).header("Range"), "bytes=" + std::to_string(have) + "-");
  }
}

// The body has 14 bytes, the last at offset 13, so "bytes=14-" asks for nothing that exists and
// the server answers 416. This says that the length fits but nothing about the content, so a
// SHA-256 is compared when the task has one.
TEST_F(FileDownload, RangeNotSatisfiableWithoutSha1AcceptsTheFileUnlessItsSha256Differs) {
  const std::string body = "the whole file";
  server.on("/c", Reply::bytes(body));
  const std::string n = std::to_string(body.size());
  LogCapture logs;

  {  // no digest at all: accepted untouched
    auto t = task("/c", "c1");
    dir.write("c1", body);
    const FileRun run = fetch(t);
    EXPECT_EQ(run.error, std::nullopt);
    // This "skipped" carries the size twice, unlike the skip by sha1, which reports 0 and no
    // total.
    EXPECT_EQ(run.described(), (std::vector<std::string>{"downloading " + n + " null", "skipped " + n + " " + n}));
    EXPECT_EQ(fs::read_file(t.dest), body);
    EXPECT_EQ(server.requests().back().header("Range"), "bytes=" + n + "-");
    EXPECT_TRUE(logs.contains("416 + no sha1 for " + t.url + ", treating as complete"));
  }
  {  // a complete "<dest>.part" with a matching SHA-256 is moved into place
    auto t = task("/c", "c2");
    t.expected_sha256 = sha256_of(body);
    dir.write("c2.part", body);
    const FileRun run = fetch(t);
    EXPECT_EQ(run.error, std::nullopt);
    EXPECT_EQ(run.described(), (std::vector<std::string>{"downloading " + n + " null", "skipped " + n + " " + n}));
    EXPECT_EQ(fs::read_file(t.dest), body);
    EXPECT_FALSE(stdfs::exists(part_of(t.dest)));
  }
  {  // same length, other bytes: the SHA-256 catches it, the file is fetched once more
    auto t = task("/c", "c3");
    t.expected_sha256 = sha256_of(body);
    // The length alone would pass, since these are also 14 bytes. Only the digest tells the two
    // files apart.
    dir.write("c3", std::string(body.size(), 'x'));
    const FileRun run = fetch(t);
    EXPECT_EQ(run.error, std::nullopt);
    // The second request adds no start record of its own: the body counts from 0 follow the first
    // one directly.
    expect_body(run, {"downloading " + n + " null"}, 0, body.size(), body.size());
    EXPECT_EQ(fs::read_file(t.dest), body);
    // Without this the retry would ask for the same range and get 416 again.
    EXPECT_FALSE(server.requests().back().has_header("Range"));
    EXPECT_TRUE(logs.contains("WARN orvik_core::download: 416 + sha256 mismatch for " + t.url));
  }
}

TEST_F(FileDownload, RangeNotSatisfiableWithSha1DeletesAndFetchesFromTheStart) {
  const std::string body = pattern(50'000, 3);
  server.on("/d", Reply::bytes(body));
  auto t = task("/d", "d.bin");
  t.expected_sha1 = sha1_of(body);
  // Another seed gives other bytes of equal length. The sha1 check therefore does not skip the
  // file, and the resume asks for a range past its end.
  dir.write("d.bin", pattern(body.size(), 4));  // complete length, wrong bytes
  LogCapture logs;

  const FileRun run = fetch(t);
  EXPECT_EQ(run.error, std::nullopt);
  expect_body(run, {"downloading 50000 null"}, 0, body.size(), body.size());
  EXPECT_EQ(fs::read_file(t.dest), body);
  const auto log = server.requests();
  // One request with Range and one without: the retry happens once and does not resume from the
  // rejected file.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].header("Range"), "bytes=50000-");
  EXPECT_FALSE(log[1].has_header("Range"));
  EXPECT_TRUE(logs.contains("WARN orvik_core::download: 416 + sha1 mismatch for " + t.url + ", deleting and retrying"));
}

// A 206 is appended only when it continues the partial file: from its end, and to the end
// of a file of the size it names. Any other 206 drops the partial file and the file is
// fetched once more without Range.
TEST_F(FileDownload, PartialAnswerThatDoesNotContinueThePartialFileStartsOver) {
  const std::string body = pattern(140'000, 11);
  const std::size_t have = 40'000;
  // With 40,000 bytes on disk and 140,000 in all, the one range that fits is "bytes
  // 40000-139999/140000", as the last offset is the size minus one. The cases break its start,
  // total or end, or leave the header out. Appending 140,000 bytes from offset 0, for example,
  // would make a file of 180,000.
  struct Case {
    const char* name;
    std::string content_range;  // empty: none sent
    std::string piece;          // the 206's body
    bool with_sha1;
  } cases[] = {
      {"the whole file from byte 0", "bytes 0-139999/140000", body, false},
      {"from another offset", "bytes 30000-139999/140000", body.substr(30'000), false},
      {"another total", "bytes 40000-139999/150000", body.substr(have), false},
      {"not to the end", "bytes 40000-99999/140000", body.substr(have, 60'000), false},
      {"no Content-Range", "", body.substr(have), false},
      {"the whole file from byte 0, with sha1", "bytes 0-139999/140000", body, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.clear_log();
    // The handler holds references to body and the current case, which both outlive its requests.
    // A request without Range gets the right file, so the second attempt can succeed.
    server.on("/p", [&](const test::RecordedRequest& r) {
      if (!r.has_header("Range")) return Reply::bytes(body);
      Reply partial = Reply::bytes(c.piece);
      partial.status = 206;
      // Keeps the server from applying the requested range itself, so the piece and its header go
      // out exactly as the case gives them.
      partial.honour_range = false;
      if (!c.content_range.empty()) partial.headers.push_back({"Content-Range", c.content_range});
      return partial;
    });
    auto t = task("/p", std::string("p-") + c.name);
    if (c.with_sha1) t.expected_sha1 = sha1_of(body);
    dir.write(part_of(t.dest).filename(), body.substr(0, have));

    const FileRun run = fetch(t);
    EXPECT_EQ(run.error, std::nullopt);
    // Most cases have no digest, so only this comparison would show a piece appended at the wrong
    // place.
    EXPECT_EQ(fs::read_file(t.dest), body);
    EXPECT_FALSE(stdfs::exists(part_of(t.dest)));
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].header("Range"), "bytes=40000-");
    EXPECT_FALSE(log[1].has_header("Range"));
    EXPECT_EQ(run.described().back(), "complete 140000 140000");
  }
}

// A request without Range asks for the whole file: a 206 is taken only when it is that.
TEST_F(FileDownload, PartialAnswerToARequestForTheWholeFile) {
  const std::string body = pattern(50'000, 12);
  auto serve = [&](const std::string& range, const std::string& piece) {
    Reply r = Reply::bytes(piece);
    r.status = 206;
    r.honour_range = false;
    r.headers.push_back({"Content-Range", range});
    server.on("/w", r);
  };
  serve("bytes 0-49999/50000", body);
  auto whole = task("/w", "whole");
  whole.expected_sha1 = sha1_of(body);
  EXPECT_EQ(fetch(whole).error, std::nullopt);
  EXPECT_EQ(fs::read_file(whole.dest), body);

  serve("bytes 0-19999/50000", body.substr(0, 20'000));
  // This task has no digest, so the short answer must be recognised from its range.
  auto part = task("/w", "part");
  const FileRun run = fetch(part);
  const std::string shown = server.url("/w");
  EXPECT_EQ(run.error, "Download failed: " + shown + ": partial answer (206) that is not the whole file");
  EXPECT_FALSE(stdfs::exists(part.dest));
  // The refused piece is not kept as a partial file either.
  EXPECT_FALSE(stdfs::exists(part_of(part.dest)));
}

// The partial bytes were wrong before the resume: the whole file is fetched once more
// before the task fails.
TEST_F(FileDownload, AResumedFileThatFailsItsCheckIsFetchedAgainWhole) {
  const std::string body = pattern(90'000, 13);
  // The server sends the right last 60,000 bytes, so the resumed file has the full length of
  // 90,000 and only its first third is wrong. No check before the digest can notice this.
  const std::string damaged = pattern(30'000, 14);
  server.on("/v", Reply::bytes(body));
  struct Case {
    const char* name;
    bool in_part;
    bool sha256_only;
  } cases[] = {
      {"part file, sha1", true, false},
      {"shorter wrong file at the destination, sha1", false, false},
      {"part file, sha256", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.clear_log();
    auto t = task("/v", std::string("v-") + c.name);
    // Only one digest is set per case, to show that either kind of mismatch leads to the second
    // fetch.
    if (c.sha256_only)
      t.expected_sha256 = sha256_of(body);
    else
      t.expected_sha1 = sha1_of(body);
    dir.write((c.in_part ? part_of(t.dest) : t.dest).filename(), damaged);
    LogCapture logs;

    const FileRun run = fetch(t);
    EXPECT_EQ(run.error, std::nullopt);
    EXPECT_EQ(fs::read_file(t.dest), body);
    EXPECT_FALSE(stdfs::exists(part_of(t.dest)));
    const auto log = server.requests();
    // The second request must go without Range, since resuming from the same damaged bytes would
    // fail in the same way.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].header("Range"), "bytes=30000-");
    EXPECT_FALSE(log[1].has_header("Range"));
    EXPECT_EQ(run.described().back(), "complete 90000 90000");
    EXPECT_TRUE(logs.contains("failed its check after a resume, fetching it whole"));
  }

  // Wrong twice: the task fails, and nothing is left.
  server.on("/v", Reply::bytes(damaged + body.substr(30'000)));
  // The server now sends the damaged start as well, so both the resumed file and the whole one
  // have the wrong sha1. The retry is made once, and after that the mismatch is reported.
  auto t = task("/v", "twice");
  t.expected_sha1 = sha1_of(body);
  dir.write(part_of(t.dest).filename(), damaged);
  const FileRun run = fetch(t);
  EXPECT_THAT(run.error.value_or(""), ::testing::StartsWith("Checksum mismatch for " + t.dest.string()));
  EXPECT_FALSE(stdfs::exists(t.dest));
  // A partial file left here would be resumed by the next run and fail its check again.
  EXPECT_FALSE(stdfs::exists(part_of(t.dest)));
}

// A complete "<dest>.part" meets a 416: with a SHA-1 it is hashed, and a match is used.
TEST_F(FileDownload, RangeNotSatisfiableWithSha1TakesACompletePartFileThatMatches) {
  const std::string body = pattern(20'000, 15);
  server.on("/k", Reply::bytes(body));
  auto t = task("/k", "k.bin");
  t.expected_sha1 = sha1_of(body);
  // All 20,000 bytes are present and only the move into place is missing, as after a run that
  // stopped just before it.
  dir.write("k.bin.part", body);
  const FileRun run = fetch(t);
  EXPECT_EQ(run.error, std::nullopt);
  EXPECT_EQ(run.described(), (std::vector<std::string>{"downloading 20000 null", "skipped 20000 20000"}));
  EXPECT_EQ(fs::read_file(t.dest), body);
  EXPECT_FALSE(stdfs::exists(part_of(t.dest)));
  // The 416 is the only answer needed. A second request would mean that the finished partial file
  // was thrown away.
  EXPECT_EQ(server.requests().size(), 1u);
}

// Links planted where the download writes are never written through, and never end up
// as the destination.
TEST_F(FileDownload, LinksAtThePartialFileOrTheDestinationAreNotFollowed) {
  const std::string body = pattern(60'000, 16);
  server.on("/l", Reply::bytes(body));
  // The links point into a second folder, so a write through one of them shows up as a changed or
  // new file there.
  test::TempDir outside("orvikan-outside");
  struct Case {
    const char* name;
    bool at_part;       // the link is "<dest>.part", else the destination
    bool target_exists;
    bool with_sha1;
  } cases[] = {
      {"link at the partial file", true, true, true},
      {"link at the partial file, no digest", true, true, false},
      {"dangling link at the partial file", true, false, false},
      {"link at the destination", false, true, true},
      {"link at the destination, no digest", false, true, false},
      {"dangling link at the destination", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("l-") + c.name;
    const stdfs::path target = outside / name;
    // These are the true first 25,000 bytes of the body, so a download that resumed through the
    // link would end with a correct file. Only the comparison of the target below would reveal it.
    if (c.target_exists) outside.write(name, body.substr(0, 25'000));
    auto t = task("/l", name);
    if (c.with_sha1) t.expected_sha1 = sha1_of(body);
    // A link may be created without its target. Opening such a link for writing could create the
    // target, which the dangling cases rule out.
    stdfs::create_symlink(target, c.at_part ? part_of(t.dest) : t.dest);

    const FileRun run = fetch(t);
    EXPECT_EQ(run.error, std::nullopt);
    EXPECT_FALSE(stdfs::is_symlink(t.dest));
    EXPECT_EQ(fs::read_file(t.dest), body);
    // symlink_status looks at the link itself. A plain exists follows it and would report a
    // leftover dangling link as absent.
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(part_of(t.dest))));
    if (c.target_exists)
      EXPECT_EQ(fs::read_file(target), body.substr(0, 25'000));
    else
      EXPECT_FALSE(stdfs::exists(target));
  }
}

// "x.part" is where "x" keeps its partial bytes: no task may name it.
TEST_F(FileDownload, ADestinationEndingInThePartialSuffixIsRefused) {
  const std::string body = pattern(10'000, 17);
  server.on("/x", Reply::bytes(body));
  // If this were accepted, a later download of "x" would take the finished "x.part" for its own
  // partial bytes.
  auto first = task("/x", "x.part");
  const FileRun refused = fetch(first);
  EXPECT_EQ(refused.error, "Download failed: " + first.dest.string() + ": a destination may not end in \".part\"");
  // The name is refused before any record is sent or the server is asked.
  EXPECT_TRUE(refused.records.empty());
  EXPECT_FALSE(stdfs::exists(first.dest));
  EXPECT_EQ(server.requests().size(), 0u);

  // The refusal leaves nothing behind that could disturb the task which owns that partial name.
  auto second = task("/x", "x");
  second.expected_sha1 = sha1_of(body);
  EXPECT_EQ(fetch(second).error, std::nullopt);
  EXPECT_EQ(fs::read_file(second.dest), body);
}

TEST_F(FileDownload, ErrorStatusFailsWithItsTextAndLeavesThePartialFile) {
  const struct {
    int status;
    const char* text;
  } cases[] = {
      {404, "HTTP status client error (404 Not Found)"},
      {403, "HTTP status client error (403 Forbidden)"},
      {500, "HTTP status server error (500 Internal Server Error)"},
      {503, "HTTP status server error (503 Service Unavailable)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    server.on("/e", Reply::text("no", c.status));
    auto t = task("/e", "e.bin");
    t.url += "?token=secret";
    // "partial" has 7 bytes, which gives the "downloading 7 null" below. An error status says
    // nothing about these bytes, so they stay for a later resume.
    dir.write("e.bin.part", "partial");
    LogCapture logs;
    const FileRun run = fetch(t);
    // download_file reports a failure by throwing and sends no "failed" record.
    EXPECT_EQ(run.described(), std::vector<std::string>{"downloading 7 null"});
    const std::string shown = server.url("/e");
    EXPECT_EQ(run.error, "Download failed: " + shown + ": " + c.text + " for url (" + shown + ")");
    EXPECT_EQ(fs::read_file(part_of(t.dest)), "partial");
    EXPECT_FALSE(stdfs::exists(t.dest));
    // The token in the query must stay out of the log, and the error text above shows the url
    // without it too.
    EXPECT_EQ(logs.all_text().find("secret"), std::string::npos);
  }
}

// A small file's records reach the queue together, but a file whose answer is slow in
// coming shows "downloading" while it waits.
TEST_F(FileDownload, DownloadingIsShownWhileTheAnswerIsSlow) {
  const std::string body = pattern(5'000);
  Reply slow = Reply::bytes(body);
  // Longer than the wait of 2,200 ms below, so a record seen within that wait was sent before the
  // answer came.
  slow.delay = std::chrono::milliseconds(2'500);
  server.on("/slow.bin", slow);
  const auto t = task("/slow.bin", "slow.bin");
  auto queue = std::make_shared<ProgressQueue>(64);
  // Written by the job thread and read here while it runs, so it must be atomic. error is a plain
  // value because it is read only after the join.
  std::atomic<bool> done{false};
  // Patient enough to wait for the answer.
  const auto patient = std::make_shared<DownloadManager>(http::HttpClient());
  std::optional<std::string> error;
  // block_on holds its caller until the download ends, so it gets a thread of its own while this
  // one watches the queue.
  std::thread job([&] {
    try {
      rt.block_on(patient->download_file(t, ProgressSender(queue)));
    } catch (const Error& e) {
      error = e.what();
    }
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2'200);
  while (queue->size() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Does not wait, so a missing record gives an empty value and a failed test, not a hang.
  const std::optional<records::DownloadProgress> first = queue->try_receive();
  // Read before the join, after which it would always be true.
  const bool done_early = done.load();
  // Must come before the ASSERT below: leaving the test with a thread still joinable would end the
  // whole process.
  job.join();
  EXPECT_FALSE(done_early);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(describe(*first), "downloading 0 null");
  EXPECT_EQ(error, std::nullopt);
  std::vector<std::string> rest;
  while (auto r = queue->try_receive()) rest.push_back(describe(*r));
  const std::string n = std::to_string(body.size());
  // All 5,000 bytes are expected in a single body record, followed by the two closing ones.
  EXPECT_EQ(rest, (std::vector<std::string>{"downloading " + n + " " + n, "verifying " + n + " " + n,
                                            "complete " + n + " " + n}));
  EXPECT_EQ(fs::read_file(t.dest), body);
}

// Nothing on disk, so no Range was sent: a 416 then cannot mean "already complete".
TEST_F(FileDownload, RangeNotSatisfiableWithoutARangeIsAnError) {
  // The server sends 416 although no range was asked for. Treating it as complete would report
  // success with no file on disk.
  server.on("/odd", Reply::status_only(416));
  const FileRun run = fetch(task("/odd", "odd.bin"));
  const std::string shown = server.url("/odd");
  EXPECT_EQ(run.error, "Download failed: " + shown + ": HTTP status client error (416 Range Not Satisfiable) for url (" +
                           shown + ")");
  EXPECT_EQ(run.described(), std::vector<std::string>{"downloading 0 null"});
  EXPECT_FALSE(stdfs::exists(dir / "odd.bin"));
}

TEST_F(FileDownload, ChecksumMismatchNamesTheDestinationAndLeavesNoFile) {
  const std::string body = "content";
  server.on("/m", Reply::bytes(body));
  const struct {
    const char* name;
    std::optional<std::string> sha1, sha256;
    // When expected is left empty, the text is taken from the sha1 of the case, which is computed
    // in place.
    std::string expected, got;
  } cases[] = {
      {"sha1", std::string(40, '0'), std::nullopt, std::string(40, '0'), sha1_of(body)},
      {"upper-case sha1", [&] {
         // The same digest in capitals is a mismatch, so the comparison depends on letter case and
         // callers must supply lower-case hex.
         std::string s = sha1_of(body);
         for (auto& ch : s) ch = static_cast<char>(std::toupper(ch));
         return s;
       }(), std::nullopt, "", sha1_of(body)},
      {"empty sha1", std::string(), std::nullopt, "", sha1_of(body)},
      {"sha256", sha1_of(body), std::string(64, 'a'), std::string(64, 'a'), sha256_of(body)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = task("/m", "m.bin");
    t.expected_sha1 = c.sha1;
    t.expected_sha256 = c.sha256;
    const FileRun run = fetch(t);
    const std::string expected = c.expected.empty() ? *c.sha1 : c.expected;
    EXPECT_EQ(run.error, "Checksum mismatch for " + t.dest.string() + ": expected " + expected + ", got " + c.got);
    // "content" has 7 bytes. The records stop at "verifying" because "complete" is sent only after
    // the digests match.
    EXPECT_EQ(run.described().back(), "verifying 7 7");
    EXPECT_FALSE(stdfs::exists(t.dest));
    // Nothing may remain, since the cases share one destination and a leftover would turn the next
    // download into a resume.
    EXPECT_FALSE(stdfs::exists(part_of(t.dest)));
  }
}

// With no bytes there is no body count to report, so "verifying" follows the start record. Its
// total is a known 0, not the "null" of an unknown size.
TEST_F(FileDownload, EmptyBodyGivesNoChunkRecord) {
  server.on("/empty", Reply::bytes(""));
  auto t = task("/empty", "empty");
  t.expected_sha1 = sha1_of("");
  const FileRun run = fetch(t);
  EXPECT_EQ(run.error, std::nullopt);
  EXPECT_EQ(run.described(), (std::vector<std::string>{"downloading 0 null", "verifying 0 0", "complete 0 0"}));
  // An empty file must still be created and moved into place.
  EXPECT_TRUE(stdfs::exists(t.dest));
  EXPECT_EQ(stdfs::file_size(t.dest), 0u);
}

TEST_F(FileDownload, StalledServerFailsWithinTheStallTimeoutAndTheNextRunResumes) {
  const std::string body = pattern(100'000, 9);
  Reply stalled = Reply::bytes(body);
  stalled.stall = Reply::Stall::after_bytes;
  // The server sends 30,000 of the 100,000 bytes and then goes silent with the connection open.
  // Only the client's stall limit of 400 ms ends the wait.
  stalled.stall_after = 30'000;
  server.on("/s", stalled);
  auto t = task("/s", "s.bin");
  t.expected_sha1 = sha1_of(body);

  const auto start = std::chrono::steady_clock::now();
  const FileRun run = fetch(t);
  // Far above the stall limit to allow for a slow machine, but low enough to catch a download that
  // hangs.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  const std::string shown = server.url("/s");
  EXPECT_EQ(run.error, "Download failed: stream: error reading response body for url (" + shown +
                           "): operation timed out");
  EXPECT_EQ(run.records.back().downloaded, 30'000u);
  EXPECT_FALSE(stdfs::exists(t.dest));

  server.on("/s", Reply::bytes(body));
  const FileRun again = fetch(t);
  EXPECT_EQ(again.error, std::nullopt);
  // The first run kept its 30,000 bytes in the partial file, so the second begins there and
  // fetches just the other 70,000.
  expect_body(again, {"downloading 30000 null"}, 30'000, body.size(), body.size());
  EXPECT_EQ(fs::read_file(t.dest), body);
}

TEST_F(FileDownload, NoAnswerIsAnHttpError) {
  Reply hang = Reply::bytes("x");
  // Not even the headers arrive, so the failure counts as one of sending the request. A stall in
  // the body gives a "stream" error instead.
  hang.stall = Reply::Stall::before_headers;
  server.on("/hang", hang);
  const FileRun hung = fetch(task("/hang", "h"));
  EXPECT_EQ(hung.error, "HTTP error: error sending request for url (" + server.url("/hang") + "): operation timed out");

  records::DownloadTask t = task("/x", "x");
  // Nothing is expected to listen on this port, so the connection is refused at once. The query
  // must be missing from the message.
  t.url = "http://127.0.0.1:1/x?k=secret";
  const FileRun refused = fetch(t);
  EXPECT_EQ(refused.error, "HTTP error: error sending request for url (http://127.0.0.1:1/x)");
  EXPECT_EQ(refused.described(), std::vector<std::string>{"downloading 0 null"});

  // An unsupported scheme fails while the request is being built, so no connection is tried and
  // the message names no url.
  t.url = "ftp://example.invalid/x";
  EXPECT_EQ(fetch(t).error, "HTTP error: builder error");
}

TEST_F(FileDownload, ClosedProgressQueueDoesNotStopTheDownload) {
  server.on("/q", Reply::bytes("payload"));
  auto queue = std::make_shared<ProgressQueue>(1);
  // Stands for a reader that has gone away. A send must give up at once here: waiting for room in
  // a closed queue would block the download for good.
  queue->close();
  auto t = task("/q", "q");
  // Nothing is caught here, so an Error from the download leaves block_on and fails the test.
  rt.block_on([](Downloader d, records::DownloadTask t, ProgressSender s) -> runtime::Task<void> {
    co_await d->download_file(std::move(t), s);
  }(downloader, t, ProgressSender(queue)));
  EXPECT_EQ(fs::read_file(t.dest), "payload");
}

TEST(Digest, FileDigestsAreLowerCaseHex) {
  test::TempDir dir;
  // "abc" is the usual test input for these hash functions, so the expected values do not depend
  // on the Digest class that the other tests use.
  const auto p = dir.write("f", "abc");
  // This test has no fixture, so it needs a runtime of its own to run the two coroutines.
  runtime::Runtime rt({.workers = 1, .blocking_threads = 1});
  EXPECT_EQ(rt.block_on(file_sha1_hex(p)), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(rt.block_on(file_sha256_hex(p)), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  try {
    rt.block_on(file_sha1_hex(dir / "missing"));
    // Reached only if the missing file raised no error, which would otherwise let the test pass
    // unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    // The text has to carry both the system's reason and its error number.
    EXPECT_EQ(std::string(e.what()), "IO error: No such file or directory (os error 2)");
  }
}

}  // namespace
}  // namespace orv::core::download
