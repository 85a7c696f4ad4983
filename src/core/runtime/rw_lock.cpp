/*
 * Grants shared and exclusive holds through one arrival queue: a request that fits the current
 * holders completes at once if nobody is queued, otherwise a later unlock grants it from the
 * front.
 */
#include "core/runtime/rw_lock.hpp"

namespace orv::core::runtime::detail {

Task<void> RwLockCore::lock_shared() {
  co_await async_park<>(
      [this](Waiter<> w) {
        std::lock_guard lock(mu_);
        // A queued writer sends new readers behind it, even while others still read.
        if (!writer_ && waiting_.empty()) {
          ++readers_;
          w.complete();
        } else {
          waiting_.push_back(Pending{false, std::move(w)});
        }
      },
      asio::use_awaitable);
}

Task<void> RwLockCore::lock_exclusive() {
  co_await async_park<>(
      [this](Waiter<> w) {
        std::lock_guard lock(mu_);
        if (!writer_ && readers_ == 0 && waiting_.empty()) {
          writer_ = true;
          w.complete();
        } else {
          waiting_.push_back(Pending{true, std::move(w)});
        }
      },
      asio::use_awaitable);
}

void RwLockCore::unlock_shared() {
  std::lock_guard lock(mu_);
  --readers_;
  grant_waiting();
}

void RwLockCore::unlock_exclusive() {
  std::lock_guard lock(mu_);
  writer_ = false;
  grant_waiting();
}

// With a writer then two readers queued, the last reader's unlock grants the writer alone; the
// writer's unlock then grants both readers.
void RwLockCore::grant_waiting() {
  while (!waiting_.empty() && !writer_) {
    auto& next = waiting_.front();
    if (next.exclusive) {
      if (readers_ > 0) return;
      writer_ = true;
    } else {
      ++readers_;
    }
    auto w = std::move(next.waiter);
    waiting_.pop_front();
    w.complete();
  }
}

}  // namespace orv::core::runtime::detail
