/*
 * Hands out permits under one mutex, from a free count and a queue of parked coroutines. park()
 * settles a request at once or queues it; a returned permit goes to the front waiter and raises
 * the count only when the queue is empty. So while anyone waits, the count is zero.
 */
#include "core/runtime/semaphore.hpp"

#include <vector>

namespace orv::core::runtime {

Semaphore::Permit& Semaphore::Permit::operator=(Permit&& other) noexcept {
  if (this != &other) {
    // The permit held so far goes back first; overwriting owner_ would lose it for good.
    release();
    owner_ = std::exchange(other.owner_, nullptr);
  }
  return *this;
}

void Semaphore::Permit::release() {
  // owner_ is cleared first, so a repeated release(), or the destructor after one, gives nothing
  // back.
  if (auto* owner = std::exchange(owner_, nullptr)) owner->give_back();
}

Task<bool> Semaphore::park(const std::atomic<bool>* stop) {
  return detail::async_park<bool>(
      [this, stop](detail::Waiter<bool> w) {
        std::lock_guard lock(mu_);
        // Read under the lock: a stop set before wake() took it is seen here.
        if (stop && stop->load(std::memory_order_relaxed)) {
          w.complete(false);
        } else if (available_ > 0 && waiters_.empty()) {
          --available_;
          w.complete(true);
        } else {
          waiters_.push_back({std::move(w), stop});
        }
      },
      asio::use_awaitable);
}

Task<Semaphore::Permit> Semaphore::acquire() {
  // With a null stop, neither park() nor wake() can end the wait with false, so the result needs
  // no check.
  co_await park(nullptr);
  co_return Permit(this);
}

Task<std::optional<Semaphore::Permit>> Semaphore::acquire_unless(const std::atomic<bool>& stop) {
  const bool granted = co_await park(&stop);
  std::optional<Permit> out;
  if (granted) out.emplace(Permit(this));
  co_return out;
}

void Semaphore::wake(const std::atomic<bool>& stop) {
  std::vector<detail::Waiter<bool>> woken;
  {
    std::lock_guard lock(mu_);
    for (auto it = waiters_.begin(); it != waiters_.end();) {
      if (it->stop == &stop) {
        woken.push_back(std::move(it->waiter));
        it = waiters_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& w : woken) w.complete(false);
}

std::optional<Semaphore::Permit> Semaphore::try_acquire() {
  std::lock_guard lock(mu_);
  if (available_ == 0 || !waiters_.empty()) return std::nullopt;
  --available_;
  return Permit(this);
}

std::size_t Semaphore::available() const {
  std::lock_guard lock(mu_);
  return available_;
}

void Semaphore::give_back() {
  std::optional<detail::Waiter<bool>> next;
  {
    std::lock_guard lock(mu_);
    if (waiters_.empty()) {
      ++available_;
      return;
    }
    // The permit passes straight to the longest waiter, woken outside the lock.
    next.emplace(std::move(waiters_.front().waiter));
    // available_ stays untouched: with one permit and two waiters it remains 0 through both
    // handovers.
    waiters_.pop_front();
  }
  next->complete(true);
}

}  // namespace orv::core::runtime
