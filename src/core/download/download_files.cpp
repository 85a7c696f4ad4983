/*
 * Checks each destination first, then joins the batch to a spawned forwarder through a bounded
 * queue and turns the batch's outcome into the answer.
 */
#include "core/download/download_files.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"
#include "core/download/batch.hpp"
#include "core/download/progress.hpp"
#include "core/runtime/queue.hpp"

#include <memory>

namespace orv::core::download {

runtime::Task<records::BatchResult> download_files(Downloader downloader, std::filesystem::path data_dir,
                                                   std::vector<records::DownloadTask> tasks, ProgressSink sink) {
  // One bad destination refuses the whole list, before the queue or forwarder exists.
  for (const auto& task : tasks)
    if (!orv::fs::is_strictly_inside(data_dir, task.dest))
      throw Error("Download destination is outside the data directory: " + task.dest.string());

  auto queue = std::make_shared<ProgressQueue>(download_files_queue);
  runtime::spawn_forwarder<records::DownloadProgress>(co_await asio::this_coro::executor, queue, std::move(sink));
  ProgressSender sender(std::move(queue));
  // Moving the sender leaves no link in this frame that would keep the queue open.
  const BatchOutcome outcome = co_await download_all(std::move(downloader), std::move(tasks), std::move(sender));
  co_return to_batch_result(outcome);
}

}  // namespace orv::core::download
