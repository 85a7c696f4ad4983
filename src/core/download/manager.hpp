#pragma once
// The download service of the process: the shared HTTP client and the permits that
// bound how many files download at once, across every batch of every command.
//
//   auto downloader = std::make_shared<DownloadManager>(http);
//   co_await downloader->download_file(task, progress);

#include "core/download/destinations.hpp"
#include "core/download/progress.hpp"
#include "core/download/scratch.hpp"
#include "core/http/client.hpp"
#include "core/runtime/semaphore.hpp"
#include "core/runtime/task.hpp"
#include "records/download.hpp"

#include <cstddef>
#include <memory>

namespace orv::core::download {

class DownloadManager {
 public:
  static constexpr std::size_t permit_count = 8;
  // The body is written, hashed and reported in chunks of up to chunk_size bytes, one
  // progress record each; the socket is read in pieces of up to receive_buffer.
  static constexpr std::size_t chunk_size = 256 * 1024;
  static constexpr std::size_t receive_buffer = 64 * 1024;

  explicit DownloadManager(http::HttpClient http) : http_(std::move(http)) {}
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  const http::HttpClient& http() const { return http_; }
  // One permit per file, held for the whole of its download.
  runtime::Semaphore& permits() { return permits_; }
  // Chunk and digest buffers, one taken per permit held.
  ScratchBuffers& scratch() { return scratch_; }
  // The destinations being written, one task each.
  Destinations& destinations() { return destinations_; }

  // Fetches one file into task.dest: skips a file that already has the expected SHA-1,
  // resumes a partial one with a Range request, verifies SHA-1 (while streaming) and
  // SHA-256, and only then moves it into place. The bytes travel through
  // "<dest>.part"; a file that fails its check is deleted (a resumed one is first
  // fetched once more whole). A task for a destination another task is writing waits
  // for it, then makes its own skip test. A destination ending in ".part" is refused.
  // Sends "downloading", "verifying", "complete" or "skipped" records, never "queued"
  // or "failed". Throws orv::Error with the texts of errors.hpp.
  runtime::Task<void> download_file(records::DownloadTask task, const ProgressSender& progress);

 private:
  http::HttpClient http_;
  runtime::Semaphore permits_{permit_count};
  ScratchBuffers scratch_;
  Destinations destinations_;
};

using Downloader = std::shared_ptr<DownloadManager>;

}  // namespace orv::core::download
