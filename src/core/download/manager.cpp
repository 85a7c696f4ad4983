/*
 * Runs one file's job on the blocking pool under a permit.
 */
#include "core/download/manager.hpp"

#include "core/download/file_job.hpp"
#include "core/runtime/blocking.hpp"

namespace orv::core::download {

runtime::Task<void> DownloadManager::download_file(records::DownloadTask task, const ProgressSender& progress) {
  auto permit = co_await permits_.acquire();
  auto job = [this, &task, &progress] {
    // The lease ends with the job, before the permit held by the suspended coroutine goes back.
    ScratchBuffers::Lease scratch = scratch_.take();
    run_file_job(http_, destinations_, task, progress, scratch.get());
  };
  co_await runtime::spawn_blocking(job);
}

}  // namespace orv::core::download
