#pragma once
// One file's download, run start to end on one blocking-pool thread: the skip test,
// the request, the body written and hashed chunk by chunk, the checks and the move
// into place. Used by DownloadManager::download_file.

#include "core/download/progress.hpp"
#include "core/http/client.hpp"
#include "core/runtime/task.hpp"
#include "records/download.hpp"

namespace orv::core::download::detail {

void run_file_job(const http::HttpClient& http, const records::DownloadTask& task, const ProgressSender& progress,
                  const runtime::Executor& ex);

}  // namespace orv::core::download::detail
