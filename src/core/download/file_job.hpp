#pragma once
// One file's download, run start to end on one blocking-pool thread: the skip test,
// the request, the body written and hashed chunk by chunk, the checks and the move
// into place. The batch runs one per file, as does DownloadManager::download_file.

#include "core/download/destinations.hpp"
#include "core/download/progress.hpp"
#include "core/download/skip_checks.hpp"
#include "core/http/client.hpp"
#include "core/runtime/task.hpp"
#include "records/download.hpp"

#include <string>
#include <string_view>

namespace orv::core::download {

// The suffix of the file that holds a destination's bytes until they are verified.
inline constexpr std::string_view part_suffix = ".part";

// `destinations` holds the task's destination for the whole job (waiting for another
// task writing it); `scratch` is the caller's reusable buffer for body chunks and
// digest reads; `checks`, when given, answers the skip test for the files it has
// findings of.
void run_file_job(const http::HttpClient& http, Destinations& destinations, const records::DownloadTask& task,
                  const ProgressSender& progress, std::string& scratch, SkipChecks* checks = nullptr);

}  // namespace orv::core::download
