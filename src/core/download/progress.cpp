/*
 * Passes records to the queue through the shared link, suspending a task or blocking a thread;
 * without a link they are dropped.
 */
#include "core/download/progress.hpp"

namespace orv::core::download {

runtime::Task<void> ProgressSender::send(records::DownloadProgress record) const {
  if (!link_) co_return;
  co_await link_->queue->send(std::move(record));
}

void ProgressSender::send_blocking(records::DownloadProgress record) const {
  if (link_) link_->queue->send_wait(std::move(record));
}

void ProgressSender::send_blocking(std::span<records::DownloadProgress> records) const {
  // An empty span never reaches the queue.
  if (link_ && !records.empty()) link_->queue->send_wait_all(records);
}

}  // namespace orv::core::download
