/*
 * set() raises the flag and takes the waiter list in one locked step, then completes the waiters
 * unlocked.
 */
#include "core/runtime/event.hpp"

#include <utility>

namespace orv::core::runtime {

void Event::set() {
  std::vector<detail::Waiter<>> waiters;
  {
    std::lock_guard lock(mu_);
    if (set_) return;
    set_ = true;
    waiters = std::move(waiters_);
  }
  for (auto& w : waiters) w.complete();
}

bool Event::is_set() const {
  std::lock_guard lock(mu_);
  return set_;
}

Task<void> Event::wait() {
  co_await detail::async_park<>(
      [this](detail::Waiter<> w) {
        std::unique_lock lock(mu_);
        // Test and queueing share one lock, so a concurrent set() either finds this waiter or is
        // seen here.
        if (!set_) {
          waiters_.push_back(std::move(w));
          return;
        }
        lock.unlock();
        w.complete();
      },
      asio::use_awaitable);
}

}  // namespace orv::core::runtime
