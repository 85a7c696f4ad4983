/*
 * Declares the batch download command, which reports single failed files in its result and
 * progress through the channel.
 */
#pragma once
// Commands of file downloads.

#include "app/commands/common.hpp"
#include "records/download.hpp"

namespace orv::app::commands {

Task<records::BatchResult> download_files(const AppState& state, std::vector<records::DownloadTask> tasks,
                                          Channel<records::DownloadProgress> channel);

}  // namespace orv::app::commands
