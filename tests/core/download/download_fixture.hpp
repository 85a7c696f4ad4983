/*
 * Lets a test hand over one task or a list and get back the error or outcome together with the
 * records sent on the way. fetch and batch each make a new queue, block until the download ends
 * and only then drain it, so the queue must hold all records of the run. The digest and pattern
 * helpers supply bodies and expected values, and describe turns records into text that is easy to
 * compare.
 */
#pragma once
// A runtime, a loopback server, a scratch folder and a download service pointed at them,
// with helpers that run one download or one batch and collect its progress records.

#include "core/download/batch.hpp"
#include "core/download/digest.hpp"
#include "core/download/manager.hpp"
#include "core/runtime/runtime.hpp"
#include "records/download.hpp"
#include "support/temp_dir.hpp"
#include "support/test_http_server.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv::core::download {

inline std::string sha1_of(std::string_view s) {
  Digest d(DigestKind::sha1);
  d.update(s);
  return d.hex();
}

inline std::string sha256_of(std::string_view s) {
  Digest d(DigestKind::sha256);
  d.update(s);
  return d.hex();
}

// Bytes that differ from position to position, so a misplaced range shows.
inline std::string pattern(std::size_t n, unsigned seed = 1) {
  std::string s(n, '\0');
  // Unsigned arithmetic wraps, so a seed gives the same bytes on each run, and a short pattern is
  // the start of a longer one with the same seed.
  unsigned x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    // Takes higher bits, because the lowest bits of such a generator repeat after a few steps.
    c = static_cast<char>(x >> 16);
  }
  return s;
}

// "state downloaded total", total "null" when absent; a failed record adds its reason.
inline std::string describe(const records::DownloadProgress& p) {
  std::string s = fmt::format("{} {} {}", records::download_state_name(p.status.state), p.downloaded,
                              p.total ? std::to_string(*p.total) : "null");
  if (p.status.state == records::DownloadState::failed) s += " " + p.status.reason;
  return s;
}

// error stays empty when the download succeeds. records also holds what was sent before a failure.
struct FileRun {
  std::vector<records::DownloadProgress> records;
  std::optional<std::string> error;

  std::vector<std::string> described() const {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(describe(r));
    return out;
  }
};

// The short stall limit lets tests of silent servers end soon. A reply delayed beyond 400 ms needs
// a client with other settings.
inline http::ClientSettings quick_client() {
  http::ClientSettings s;
  s.connect_timeout = std::chrono::seconds(2);
  s.stall_timeout = std::chrono::milliseconds(400);
  return s;
}

// Each test gets a new object, but the cases looped over inside one test share its server and
// folder.
class DownloadTest : public ::testing::Test {
 protected:
  runtime::Runtime rt{{.workers = 4, .blocking_threads = 16}};
  test::TestHttpServer server;
  test::TempDir dir{"orvikan-download"};
  Downloader downloader = std::make_shared<DownloadManager>(http::HttpClient(quick_client()));

  records::DownloadTask task(const std::string& path, const std::string& file) const {
    records::DownloadTask t;
    t.url = server.url(path);
    t.dest = dir / file;
    return t;
  }

  // Call it when the senders are done: on an open, empty queue it would wait without end.
  static runtime::Task<std::vector<records::DownloadProgress>> drain(std::shared_ptr<ProgressQueue> q) {
    std::vector<records::DownloadProgress> out;
    while (auto r = co_await q->receive()) out.push_back(std::move(*r));
    co_return out;
  }

  FileRun fetch(records::DownloadTask t) {
    auto queue = std::make_shared<ProgressQueue>(4096);
    FileRun run;
    // run may be a reference because block_on returns only after the coroutine has finished.
    rt.block_on([](Downloader d, records::DownloadTask t, ProgressSender s, FileRun& run) -> runtime::Task<void> {
      try {
        co_await d->download_file(std::move(t), s);
      } catch (const Error& e) {
        // Only Error is an expected failure. Any other exception passes through block_on and fails
        // the test.
        run.error = e.what();
      }
    }(downloader, std::move(t), ProgressSender(queue), run));
    run.records = rt.block_on(drain(queue));
    return run;
  }

  struct BatchRun {
    BatchOutcome outcome;
    std::vector<records::DownloadProgress> records;
  };

  BatchRun batch(std::vector<records::DownloadTask> tasks) {
    auto queue = std::make_shared<ProgressQueue>(4096);
    BatchRun run;
    run.outcome = rt.block_on(download_all(downloader, std::move(tasks), ProgressSender(queue)));
    // Checked before draining, which relies on it to end.
    EXPECT_TRUE(queue->closed());
    run.records = rt.block_on(drain(queue));
    return run;
  }
};

}  // namespace orv::core::download
