#pragma once
// The body of the download_files command, apart from the command layer's argument
// reading and channel: every destination must lie below the data directory (checked
// before any request), progress goes through a 256-record queue to `sink` (a task of
// its own, never awaited), and the answer lists every failed file.

#include "core/download/manager.hpp"
#include "core/runtime/task.hpp"
#include "records/download.hpp"

#include <filesystem>
#include <functional>
#include <vector>

namespace orv::core::download {

inline constexpr std::size_t download_files_queue = 256;

// Sends one record to the front-end; failures are the sink's to ignore.
using ProgressSink = std::function<void(records::DownloadProgress)>;

// Throws "Download destination is outside the data directory: <dest>" before anything
// is fetched; otherwise always answers.
runtime::Task<records::BatchResult> download_files(Downloader downloader, std::filesystem::path data_dir,
                                                   std::vector<records::DownloadTask> tasks, ProgressSink sink);

}  // namespace orv::core::download
