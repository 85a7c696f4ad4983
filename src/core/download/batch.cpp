#include "core/download/batch.hpp"

#include "base/error.hpp"
#include "base/log.hpp"
#include "core/download/file_job.hpp"
#include "core/http/error.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/queue.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

namespace orv::core::download {

namespace {

using records::DownloadTask;

constexpr std::string_view kLog = "orvik_core::download";

std::string destination_key(const std::filesystem::path& dest) {
  const std::string& s = dest.native();
  std::string key;
  key.reserve(s.size());
  if (!s.empty() && (s.front() == '/' || s.front() == '\\')) key += '/';
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t end = s.find_first_of("/\\", start);
    if (end == std::string::npos) end = s.size();
    std::string_view part(s.data() + start, end - start);
    if (!part.empty() && part != ".") {
      if (!key.empty() && key.back() != '/') key += '/';
      key += part;
    }
    start = end + 1;
  }
  return key;
}

// How one file ended; `reason` is set for a failure.
struct Result {
  bool ok = false;
  std::string reason;
};

// What the workers of one batch share.
struct Batch {
  Batch(std::vector<DownloadTask> t, runtime::Semaphore& p, ScratchBuffers& s, detail::FetchFile f)
      : tasks(std::move(t)), permits(p), scratch(s), fetch(std::move(f)), results(tasks.size()) {}

  std::vector<DownloadTask> tasks;
  runtime::Semaphore& permits;
  ScratchBuffers& scratch;
  detail::FetchFile fetch;
  std::vector<Result> results;  // slot i written only by the worker that took file i
  std::atomic<std::size_t> next{0};
  runtime::Queue<int> workers_done{DownloadManager::permit_count};
};

Result run_one(const Batch& batch, const DownloadTask& task, const ProgressSender& progress,
               const runtime::Executor& ex, std::string& scratch) {
  try {
    batch.fetch(task, progress, ex, scratch);
    return {true, {}};
  } catch (const Error& e) {
    log::warn(kLog, "download failed {}: {}", http::display_url(task.url), e.what());
    return {false, e.what()};
  } catch (const std::exception& e) {
    log::warn(kLog, "download task panicked: {}", e.what());
    return {false, std::string("download task panicked: ") + e.what()};
  } catch (...) {
    log::warn(kLog, "download task panicked: unknown error");
    return {false, "download task panicked: unknown error"};
  }
}

// On a blocking-pool thread: files one after another, each under a permit of its own,
// for as long as a permit is free at once. Returns when the batch has no file left or
// the next permit would mean waiting (which its task then does without a thread).
// A failed file's "failed" record follows its own records at once.
void run_files(Batch& batch, runtime::Semaphore::Permit first, const ProgressSender& progress,
               const runtime::Executor& ex) {
  std::optional<runtime::Semaphore::Permit> permit(std::move(first));
  ScratchBuffers::Lease scratch = batch.scratch.take();
  const std::size_t n = batch.tasks.size();
  while (permit) {
    const std::size_t i = batch.next++;
    if (i >= n) return;
    const DownloadTask& task = batch.tasks[i];
    Result r = run_one(batch, task, progress, ex, scratch.get());
    permit.reset();
    if (!r.ok && progress)
      progress.send_blocking({task.url, task.dest, records::DownloadStatus::failed(r.reason), 0, std::nullopt}, ex);
    batch.results[i] = std::move(r);
    permit = batch.permits.try_acquire();
  }
}

// One of the batch's workers: waits for a permit as a task, then works on the
// blocking pool until it would have to wait again.
runtime::Task<void> worker(std::shared_ptr<Batch> batch, ProgressSender progress) {
  const runtime::Executor ex = co_await asio::this_coro::executor;
  while (batch->next.load() < batch->tasks.size()) {
    runtime::Semaphore::Permit permit = co_await batch->permits.acquire();
    auto job = [&batch, &permit, &progress, &ex] { run_files(*batch, std::move(permit), progress, ex); };
    co_await runtime::spawn_blocking(job);
  }
  progress.reset();
  co_await batch->workers_done.send(0);
}

}  // namespace

std::vector<DownloadTask> merge_by_destination(std::vector<DownloadTask> tasks) {
  std::vector<DownloadTask> merged;
  merged.reserve(tasks.size());
  std::unordered_map<std::string, std::size_t> index;
  index.reserve(tasks.size());
  for (auto& task : tasks) {
    auto [it, fresh] = index.try_emplace(destination_key(task.dest), merged.size());
    if (fresh) {
      merged.push_back(std::move(task));
    } else if (!merged[it->second].expected_sha1 && task.expected_sha1) {
      merged[it->second] = std::move(task);
    }
  }
  return merged;
}

runtime::Task<BatchOutcome> download_all(Downloader downloader, std::vector<DownloadTask> tasks,
                                         ProgressSender progress) {
  runtime::Semaphore& permits = downloader->permits();
  ScratchBuffers& scratch = downloader->scratch();
  detail::FetchFile fetch = [downloader = std::move(downloader)](const DownloadTask& task, const ProgressSender& p,
                                                                 const runtime::Executor& ex, std::string& scratch) {
    detail::run_file_job(downloader->http(), task, p, ex, scratch);
  };
  co_return co_await detail::run_batch(std::move(tasks), std::move(progress), permits, scratch, std::move(fetch));
}

namespace detail {

runtime::Task<BatchOutcome> run_batch(std::vector<DownloadTask> tasks, ProgressSender progress,
                                      runtime::Semaphore& permits, ScratchBuffers& scratch, FetchFile fetch) {
  BatchOutcome outcome;
  auto batch = std::make_shared<Batch>(merge_by_destination(std::move(tasks)), permits, scratch, std::move(fetch));
  const std::size_t n = batch->tasks.size();
  const std::size_t workers = std::min(n, DownloadManager::permit_count);
  const auto ex = co_await asio::this_coro::executor;
  for (std::size_t w = 0; w < workers; ++w) runtime::spawn(ex, worker(batch, progress));
  progress.reset();

  // Each worker drops its sender before it reports, so the queue can close on return.
  for (std::size_t w = 0; w < workers; ++w) co_await batch->workers_done.receive();
  for (std::size_t i = 0; i < n; ++i) {
    Result& r = batch->results[i];
    if (r.ok)
      ++outcome.successes;
    else
      outcome.failures.push_back(FailedTask{std::move(batch->tasks[i]), std::move(r.reason)});
  }
  co_return outcome;
}

}  // namespace detail

records::BatchResult to_batch_result(const BatchOutcome& outcome) {
  records::BatchResult result;
  result.successes = outcome.successes;
  result.failures.reserve(outcome.failures.size());
  for (const auto& f : outcome.failures) result.failures.push_back({f.task.url, f.reason});
  return result;
}

}  // namespace orv::core::download
