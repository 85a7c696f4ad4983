#pragma once
// Batch downloads: many files at once under the download service's permits.
//
//   auto outcome = co_await download_all(state.downloader, std::move(tasks), ProgressSender(queue));
//   if (!outcome.failures.empty()) ...
//
// download_all never fails as a whole. Tasks that write one destination are merged
// first; each remaining file is one file job (file_job.hpp); a failed one is logged,
// reported on the queue as a "failed" record and listed with its reason. The sender (and
// so the queue, when it holds the last copy) is let go before download_all returns.

#include "core/download/manager.hpp"
#include "core/download/progress.hpp"
#include "core/download/scratch.hpp"
#include "core/download/skip_checks.hpp"
#include "core/runtime/semaphore.hpp"
#include "core/runtime/task.hpp"
#include "records/download.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv::core::download {

struct FailedTask {
  records::DownloadTask task;
  std::string reason;  // the error's text
};

struct BatchOutcome {
  std::size_t successes = 0;  // a file skipped as already present counts
  std::vector<FailedTask> failures;
};

// One task per destination, paths compared part by part: '/' and '\' both separate,
// '.' parts and repeated separators do not count, letter case does. The first task of
// a destination stays, unless a later one is the first to bring an expected SHA-1.
std::vector<records::DownloadTask> merge_by_destination(std::vector<records::DownloadTask> tasks);

// Fetches every task; at most `DownloadManager::permit_count` files of all batches at
// once. Results are reported in the order of the merged list.
// `checks`, when given, holds skip tests made ahead (skip_checks.hpp): files it reported
// as skipped count as successes with nothing more done or sent, and the batch takes its
// other findings instead of reading those files again.
runtime::Task<BatchOutcome> download_all(Downloader downloader, std::vector<records::DownloadTask> tasks,
                                         ProgressSender progress,
                                         std::shared_ptr<SkipChecks> checks = nullptr);

// The batch with the permits and the per-file step passed in (tests pass one that fails
// oddly). The step runs on a blocking-pool thread with one permit held; `scratch` is a
// buffer lent for the file.
using FetchFile = std::function<void(const records::DownloadTask&, const ProgressSender&, std::string& scratch)>;
runtime::Task<BatchOutcome> run_batch(std::vector<records::DownloadTask> tasks, ProgressSender progress,
                                      runtime::Semaphore& permits, ScratchBuffers& scratch, FetchFile fetch);

}  // namespace orv::core::download
