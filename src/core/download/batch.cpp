#include "core/download/batch.hpp"

#include "base/error.hpp"
#include "base/log.hpp"
#include "core/download/destinations.hpp"
#include "core/download/file_job.hpp"
#include "core/http/error.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/queue.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace orv::core::download {

namespace {

using records::DownloadTask;

constexpr std::string_view kLog = "orvik_core::download";

// How one file ended; `reason` is set for a failure.
struct Result {
  bool ok = false;
  std::string reason;
};

// What the workers of one for_each_under_permits call share.
struct PermitWork {
  PermitWork(std::size_t count, runtime::Semaphore& p, ScratchBuffers& s, detail::PermitStep st, detail::AfterStep af)
      : n(count), permits(p), scratch(s), step(std::move(st)) {
    auto loop = std::make_shared<detail::PermitLoop>();
    loop->more = [this] { return next.load() < n; };
    loop->step = [this](std::string& buffer) -> std::optional<std::size_t> {
      const std::size_t i = next++;
      if (i >= n) return std::nullopt;
      step(i, buffer);
      return i;
    };
    loop->after = std::move(af);
    this->loop = std::move(loop);
  }

  const std::size_t n;
  runtime::Semaphore& permits;
  ScratchBuffers& scratch;
  detail::PermitStep step;
  std::shared_ptr<const detail::PermitLoop> loop;  // refers to this
  std::atomic<std::size_t> next{0};
  runtime::Queue<int> workers_done{DownloadManager::permit_count};
};

runtime::Task<void> worker(std::shared_ptr<PermitWork> work) {
  co_await detail::permit_worker(work->permits, work->scratch, work->loop);
  co_await work->workers_done.send(0);
}

Result run_one(const detail::FetchFile& fetch, const DownloadTask& task, const ProgressSender& progress,
               std::string& scratch) {
  try {
    fetch(task, progress, scratch);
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

}  // namespace

std::vector<DownloadTask> merge_by_destination(std::vector<DownloadTask> tasks) {
  // Keys are views into the tasks' own paths where a path is its own key (the usual
  // case), else into keys made here; nothing moves until every key is known.
  std::deque<std::string> made;
  std::unordered_map<std::string_view, std::size_t> slot_of;  // key -> place in `chosen`
  slot_of.reserve(tasks.size());
  std::vector<std::size_t> chosen;  // the task that stays for each destination
  chosen.reserve(tasks.size());
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const std::string& dest = tasks[i].dest.native();
    const std::string_view key = is_own_key(dest) ? std::string_view(dest) : made.emplace_back(destination_key(dest));
    auto [it, fresh] = slot_of.try_emplace(key, chosen.size());
    if (fresh)
      chosen.push_back(i);
    else if (!tasks[chosen[it->second]].expected_sha1 && tasks[i].expected_sha1)
      chosen[it->second] = i;
  }
  if (chosen.size() == tasks.size()) return tasks;
  std::vector<DownloadTask> merged;
  merged.reserve(chosen.size());
  for (std::size_t i : chosen) merged.push_back(std::move(tasks[i]));
  return merged;
}

runtime::Task<BatchOutcome> download_all(Downloader downloader, std::vector<DownloadTask> tasks,
                                         ProgressSender progress, std::shared_ptr<SkipChecks> checks) {
  // Files the checks already reported as skipped are done.
  std::size_t reported = 0;
  if (checks) {
    tasks = merge_by_destination(std::move(tasks));
    const auto rest =
        std::remove_if(tasks.begin(), tasks.end(), [&](const DownloadTask& t) { return checks->reported(t); });
    reported = static_cast<std::size_t>(tasks.end() - rest);
    tasks.erase(rest, tasks.end());
  }
  runtime::Semaphore& permits = downloader->permits();
  ScratchBuffers& scratch = downloader->scratch();
  detail::FetchFile fetch = [downloader = std::move(downloader), checks = std::move(checks)](
                                const DownloadTask& task, const ProgressSender& p, std::string& scratch) {
    detail::run_file_job(downloader->http(), downloader->destinations(), task, p, scratch, checks.get());
  };
  BatchOutcome outcome =
      co_await detail::run_batch(std::move(tasks), std::move(progress), permits, scratch, std::move(fetch));
  outcome.successes += reported;
  co_return outcome;
}

namespace detail {

runtime::Task<void> permit_worker(runtime::Semaphore& permits, ScratchBuffers& scratch,
                                  std::shared_ptr<const PermitLoop> loop) {
  while (loop->more()) {
    runtime::Semaphore::Permit first = co_await permits.acquire();
    // On a blocking-pool thread until no step is left or the next permit would mean
    // waiting (which this task then does without a thread).
    auto job = [&] {
      std::optional<runtime::Semaphore::Permit> permit(std::move(first));
      ScratchBuffers::Lease buffer = scratch.take();
      while (permit) {
        const std::optional<std::size_t> done = loop->step(buffer.get());
        if (!done) return;
        permit.reset();
        if (loop->after) loop->after(*done);
        permit = permits.try_acquire();
      }
    };
    co_await runtime::spawn_blocking(job);
  }
}

runtime::Task<void> for_each_under_permits(std::size_t n, runtime::Semaphore& permits, ScratchBuffers& scratch,
                                           PermitStep step, AfterStep after) {
  auto work = std::make_shared<PermitWork>(n, permits, scratch, std::move(step), std::move(after));
  const std::size_t workers = std::min(n, DownloadManager::permit_count);
  const auto ex = co_await asio::this_coro::executor;
  for (std::size_t w = 0; w < workers; ++w) runtime::spawn(ex, worker(work));
  for (std::size_t w = 0; w < workers; ++w) co_await work->workers_done.receive();
}

runtime::Task<BatchOutcome> run_batch(std::vector<DownloadTask> tasks, ProgressSender progress,
                                      runtime::Semaphore& permits, ScratchBuffers& scratch, FetchFile fetch) {
  BatchOutcome outcome;
  tasks = merge_by_destination(std::move(tasks));
  const std::size_t n = tasks.size();
  std::vector<Result> results(n);  // slot i written only by the step that took file i
  // The steps borrow this frame's sender, which is let go before the outcome is given.
  PermitStep step = [&](std::size_t i, std::string& buffer) {
    results[i] = run_one(fetch, tasks[i], progress, buffer);
  };
  // A failed file's "failed" record follows its own records at once, sent without a permit.
  AfterStep after = [&](std::size_t i) {
    if (!results[i].ok && progress)
      progress.send_blocking({tasks[i].url, tasks[i].dest, records::DownloadStatus::failed(results[i].reason), 0,
                              std::nullopt});
  };
  co_await for_each_under_permits(n, permits, scratch, std::move(step), std::move(after));
  progress.reset();

  for (std::size_t i = 0; i < n; ++i) {
    Result& r = results[i];
    if (r.ok)
      ++outcome.successes;
    else
      outcome.failures.push_back(FailedTask{std::move(tasks[i]), std::move(r.reason)});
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
