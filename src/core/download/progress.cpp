#include "core/download/progress.hpp"

#include <asio/use_future.hpp>

namespace orv::core::download {

runtime::Task<void> ProgressSender::send(records::DownloadProgress record) const {
  if (!link_) co_return;
  co_await link_->queue->send(std::move(record));
}

void ProgressSender::send_blocking(records::DownloadProgress record, const runtime::Executor& ex) const {
  if (!link_) return;
  auto& queue = *link_->queue;
  if (queue.try_send(record) != ProgressQueue::TrySend::full) return;
  // Full: a task on the runtime waits for room while this thread waits for it.
  asio::co_spawn(ex, queue.send(std::move(record)), asio::use_future).get();
}

}  // namespace orv::core::download
