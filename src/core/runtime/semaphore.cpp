#include "core/runtime/semaphore.hpp"

namespace orv::core::runtime {

Semaphore::Permit& Semaphore::Permit::operator=(Permit&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = std::exchange(other.owner_, nullptr);
  }
  return *this;
}

void Semaphore::Permit::release() {
  if (auto* owner = std::exchange(owner_, nullptr)) owner->give_back();
}

Task<Semaphore::Permit> Semaphore::acquire() {
  co_await detail::async_park<>(
      [this](detail::Waiter<> w) {
        std::lock_guard lock(mu_);
        if (available_ > 0 && waiters_.empty()) {
          --available_;
          w.complete();
        } else {
          waiters_.push_back(std::move(w));
        }
      },
      asio::use_awaitable);
  co_return Permit(this);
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
  std::optional<detail::Waiter<>> next;
  {
    std::lock_guard lock(mu_);
    if (waiters_.empty()) {
      ++available_;
      return;
    }
    // The permit passes straight to the longest waiter, woken outside the lock.
    next.emplace(std::move(waiters_.front()));
    waiters_.pop_front();
  }
  next->complete();
}

}  // namespace orv::core::runtime
