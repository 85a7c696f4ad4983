#pragma once
// The sending end of a bounded queue of progress records. Copies share one link to the
// queue; when the last copy goes away the queue closes, so a forwarder reading it ends
// once it has passed on every record. A default-made sender drops what it is given.
//
//   auto queue = std::make_shared<ProgressQueue>(256);
//   runtime::spawn_forwarder<records::DownloadProgress>(ex, queue, sink);
//   co_await download_all(downloader, std::move(tasks), ProgressSender(queue));

#include "core/runtime/queue.hpp"
#include "core/runtime/task.hpp"
#include "records/download.hpp"

#include <memory>
#include <span>
#include <utility>

namespace orv::core::download {

using ProgressQueue = runtime::Queue<records::DownloadProgress>;

class ProgressSender {
 public:
  ProgressSender() = default;
  explicit ProgressSender(std::shared_ptr<ProgressQueue> queue)
      : link_(queue ? std::make_shared<Link>(std::move(queue)) : nullptr) {}

  explicit operator bool() const { return link_ != nullptr; }

  // Waits for room; a closed queue drops the record.
  runtime::Task<void> send(records::DownloadProgress record) const;

  // The same for a thread that is not a task (a blocking-pool job): blocks that thread
  // while the queue is full.
  void send_blocking(records::DownloadProgress record) const;
  // Several records in order, as one hand-over (the records are moved from).
  void send_blocking(std::span<records::DownloadProgress> records) const;

  // Lets go of this copy's link.
  void reset() { link_.reset(); }

 private:
  struct Link {
    explicit Link(std::shared_ptr<ProgressQueue> q) : queue(std::move(q)) {}
    ~Link() { queue->close(); }
    std::shared_ptr<ProgressQueue> queue;
  };
  std::shared_ptr<Link> link_;
};

}  // namespace orv::core::download
