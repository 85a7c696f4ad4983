#include "core/download/batch.hpp"

#include "base/error.hpp"
#include "base/log.hpp"
#include "core/download/destinations.hpp"
#include "core/download/file_job.hpp"
#include "core/download/permit_loop.hpp"
#include "core/http/error.hpp"
#include "core/runtime/event.hpp"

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

Result run_one(const FetchFile& fetch, const DownloadTask& task, const ProgressSender& progress,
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

// The files of one batch, taken in order by its permit workers. Slot i of `results` is
// written only by the step that took file i.
class BatchFiles final : public PermitWork {
 public:
  BatchFiles(const std::vector<DownloadTask>& tasks, const ProgressSender& progress, const FetchFile& fetch)
      : tasks_(tasks), progress_(progress), fetch_(fetch), results_(tasks.size()) {}

  bool more() const override { return next_.load(std::memory_order_relaxed) < tasks_.size(); }

  std::optional<std::size_t> step(std::string& buffer) override {
    const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
    if (i >= tasks_.size()) return std::nullopt;
    results_[i] = run_one(fetch_, tasks_[i], progress_, buffer);
    return i;
  }

  // A failed file's "failed" record follows its own records at once, sent without a permit.
  void after(std::size_t i) override {
    if (!results_[i].ok && progress_)
      progress_.send_blocking({tasks_[i].url, tasks_[i].dest, records::DownloadStatus::failed(results_[i].reason),
                               0, std::nullopt});
  }

  std::vector<Result>& results() { return results_; }

 private:
  const std::vector<DownloadTask>& tasks_;
  const ProgressSender& progress_;
  const FetchFile& fetch_;
  std::vector<Result> results_;
  std::atomic<std::size_t> next_{0};
};

// Runs `workers` permit workers over `files` and returns once the last has ended.
runtime::Task<void> run_workers(std::size_t workers, runtime::Semaphore& permits, ScratchBuffers& scratch,
                                BatchFiles& files) {
  if (workers == 0) co_return;
  struct Shared {
    explicit Shared(std::size_t n) : left(n) {}
    std::atomic<std::size_t> left;
    runtime::Event ended;
  };
  auto shared = std::make_shared<Shared>(workers);
  auto worker = [](std::shared_ptr<Shared> s, runtime::Semaphore& p, ScratchBuffers& b,
                   BatchFiles& f) -> runtime::Task<void> {
    co_await permit_worker(p, b, f);
    if (s->left.fetch_sub(1, std::memory_order_acq_rel) == 1) s->ended.set();
  };
  const auto ex = co_await asio::this_coro::executor;
  for (std::size_t w = 0; w < workers; ++w) runtime::spawn(ex, worker(shared, permits, scratch, files));
  co_await shared->ended.wait();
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
  DownloadManager& manager = *downloader;
  FetchFile fetch = [&manager, &checks](const DownloadTask& task, const ProgressSender& p, std::string& scratch) {
    run_file_job(manager.http(), manager.destinations(), task, p, scratch, checks.get());
  };
  BatchOutcome outcome =
      co_await run_batch(std::move(tasks), std::move(progress), manager.permits(), manager.scratch(), fetch);
  outcome.successes += reported;
  co_return outcome;
}

runtime::Task<BatchOutcome> run_batch(std::vector<DownloadTask> tasks, ProgressSender progress,
                                      runtime::Semaphore& permits, ScratchBuffers& scratch, FetchFile fetch) {
  tasks = merge_by_destination(std::move(tasks));
  // The files borrow this frame's sender, which is let go before the outcome is given.
  BatchFiles files(tasks, progress, fetch);
  co_await run_workers(std::min(tasks.size(), DownloadManager::permit_count), permits, scratch, files);
  progress.reset();

  BatchOutcome outcome;
  std::vector<Result>& results = files.results();
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    Result& r = results[i];
    if (r.ok)
      ++outcome.successes;
    else
      outcome.failures.push_back(FailedTask{std::move(tasks[i]), std::move(r.reason)});
  }
  co_return outcome;
}

}  // namespace orv::core::download
