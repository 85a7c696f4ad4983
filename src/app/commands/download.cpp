/*
 * Downloads a batch of files into the data directory and reports progress to the front-end.
 * Destinations are checked first, then download_all runs under run_with_progress, and its outcome
 * is reduced to the record the front-end receives.
 */
#include "app/commands/download.hpp"

#include "base/fs.hpp"
#include "core/download/batch.hpp"

namespace orv::app::commands {

namespace {

namespace download = core::download;

// The room of the queue the batch's progress goes through.
constexpr std::size_t kProgressQueue = 256;

// Keeps only the address and reason of a failed task; its destination is left out.
records::BatchResult to_batch_result(const download::BatchOutcome& outcome) {
  records::BatchResult result;
  result.successes = outcome.successes;
  result.failures.reserve(outcome.failures.size());
  for (const auto& f : outcome.failures) result.failures.push_back({f.task.url, f.reason});
  return result;
}

}  // namespace

Task<records::BatchResult> download_files(const AppState& state, std::vector<records::DownloadTask> tasks,
                                          Channel<records::DownloadProgress> channel) {
  // Every destination is checked before anything is fetched.
  for (const auto& task : tasks)
    if (!fs::is_strictly_inside(state.data_dir, task.dest))
      throw Error("Download destination is outside the data directory: " + task.dest.string());
  // Moves `tasks` away, so the check above has to be finished first. With three tasks and only the
  // third outside the directory, the command throws and none of the three is fetched.
  auto batch = [&](download::ProgressSender progress) {
    return download::download_all(state.downloader, std::move(tasks), std::move(progress));
  };
  const download::BatchOutcome outcome = co_await run_with_progress(std::move(channel), kProgressQueue, batch);
  co_return to_batch_result(outcome);
}

}  // namespace orv::app::commands
