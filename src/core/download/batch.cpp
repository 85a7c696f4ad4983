#include "core/download/batch.hpp"

#include "base/error.hpp"
#include "base/log.hpp"
#include "core/http/error.hpp"
#include "core/runtime/queue.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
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

// How one file ended.
struct Result {
  enum class Kind { pending, ok, failed, panicked } kind = Kind::pending;
  std::string reason;
};

// What the workers of one batch share.
struct Batch {
  Batch(std::vector<DownloadTask> t, detail::FetchFile f)
      : tasks(std::move(t)), fetch(std::move(f)), results(tasks.size()), finished(tasks.size() + 16) {}

  static constexpr std::size_t worker_done = std::numeric_limits<std::size_t>::max();

  std::vector<DownloadTask> tasks;
  detail::FetchFile fetch;
  std::vector<Result> results;     // slot i written by the worker of file i before it reports i
  std::atomic<std::size_t> next{0};
  runtime::Queue<std::size_t> finished;  // indexes of ended files, and worker_done
};

// Takes files off the batch one by one until none is left.
runtime::Task<void> worker(std::shared_ptr<Batch> batch, ProgressSender progress) {
  const std::size_t n = batch->tasks.size();
  for (std::size_t i = batch->next++; i < n; i = batch->next++) {
    Result& r = batch->results[i];
    try {
      records::DownloadTask task = batch->tasks[i];  // named: see the co_await note in runtime/blocking.hpp
      co_await batch->fetch(std::move(task), progress);
      r.kind = Result::Kind::ok;
    } catch (const Error& e) {
      r = {Result::Kind::failed, e.what()};
    } catch (const std::exception& e) {
      r = {Result::Kind::panicked, std::string("download task panicked: ") + e.what()};
    } catch (...) {
      r = {Result::Kind::panicked, "download task panicked: unknown error"};
    }
    co_await batch->finished.send(i);
  }
  progress.reset();
  co_await batch->finished.send(Batch::worker_done);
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
  detail::FetchFile fetch = [downloader = std::move(downloader)](DownloadTask task, const ProgressSender& p) {
    return downloader->download_file(std::move(task), p);
  };
  co_return co_await detail::run_batch(std::move(tasks), std::move(progress), std::move(fetch));
}

namespace detail {

runtime::Task<BatchOutcome> run_batch(std::vector<DownloadTask> tasks, ProgressSender progress, FetchFile fetch) {
  BatchOutcome outcome;
  auto batch = std::make_shared<Batch>(merge_by_destination(std::move(tasks)), std::move(fetch));
  const std::size_t n = batch->tasks.size();
  const std::size_t workers = std::min(n, DownloadManager::permit_count);
  const auto ex = co_await asio::this_coro::executor;
  for (std::size_t w = 0; w < workers; ++w) runtime::spawn(ex, worker(batch, progress));

  // Reports in list order as files end: a slow early file holds back the reports of
  // later ones, not their transfers.
  std::vector<bool> ended(n, false);
  std::size_t reported = 0;
  std::size_t workers_left = workers;
  while (reported < n || workers_left > 0) {
    const std::optional<std::size_t> i = co_await batch->finished.receive();
    if (!i) break;
    if (*i == Batch::worker_done) {
      --workers_left;
      continue;
    }
    ended[*i] = true;
    for (; reported < n && ended[reported]; ++reported) {
      Result& r = batch->results[reported];
      if (r.kind == Result::Kind::ok) {
        ++outcome.successes;
        continue;
      }
      DownloadTask& task = batch->tasks[reported];
      if (r.kind == Result::Kind::panicked)
        log::warn(kLog, "{}", r.reason);
      else
        log::warn(kLog, "download failed {}: {}", http::display_url(task.url), r.reason);
      records::DownloadProgress failed{task.url, task.dest, records::DownloadStatus::failed(r.reason), 0, std::nullopt};
      co_await progress.send(std::move(failed));
      outcome.failures.push_back(FailedTask{std::move(task), std::move(r.reason)});
    }
  }
  progress.reset();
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
