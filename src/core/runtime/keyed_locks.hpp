#pragma once
// One lock per key, for tasks: work on one key (an account, a Java major, a loader
// version) takes turns while other keys go on. A key's lock lives while someone holds or
// waits for it.
//
//   auto turn = co_await locks.lock(major);   // held until `turn` goes away

#include "core/runtime/semaphore.hpp"
#include "core/runtime/task.hpp"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace orv::core::runtime {

template <typename Key>
class KeyedLocks {
 public:
  class Guard {
   public:
    Guard(std::shared_ptr<Semaphore> lock, Semaphore::Permit permit)
        : lock_(std::move(lock)), permit_(std::move(permit)) {}

   private:
    std::shared_ptr<Semaphore> lock_;  // declared first: the permit goes back before it
    Semaphore::Permit permit_;
  };

  // Waits until nobody else holds `key`'s lock; turns go in the order asked.
  Task<Guard> lock(Key key) {
    std::shared_ptr<Semaphore> lock;
    {
      std::lock_guard guard(mu_);
      for (auto it = locks_.begin(); it != locks_.end();) it = it->second.expired() ? locks_.erase(it) : std::next(it);
      auto& slot = locks_[key];
      lock = slot.lock();
      if (!lock) {
        lock = std::make_shared<Semaphore>(1);
        slot = lock;
      }
    }
    auto permit = co_await lock->acquire();
    co_return Guard(std::move(lock), std::move(permit));
  }

  // How many keys are held or waited for right now.
  std::size_t held() const {
    std::lock_guard guard(mu_);
    std::size_t n = 0;
    for (const auto& [key, weak] : locks_) n += weak.expired() ? 0 : 1;
    return n;
  }

 private:
  mutable std::mutex mu_;
  std::map<Key, std::weak_ptr<Semaphore>> locks_;
};

}  // namespace orv::core::runtime
