#pragma once
// One file's download, run start to end on one blocking-pool thread: the skip test,
// the request, the body written and hashed chunk by chunk, the checks and the move
// into place. Used by DownloadManager::download_file.

#include "core/download/skip_checks.hpp"
#include "core/download/progress.hpp"
#include "core/http/client.hpp"
#include "core/runtime/task.hpp"
#include "records/download.hpp"

#include <string>

namespace orv::core::download::detail {

// `scratch` is the caller's reusable buffer for body chunks and digest reads;
// `checks`, when given, answers the skip test for the files it has findings of.
void run_file_job(const http::HttpClient& http, const records::DownloadTask& task, const ProgressSender& progress,
                  std::string& scratch, SkipChecks* checks = nullptr);

}  // namespace orv::core::download::detail
