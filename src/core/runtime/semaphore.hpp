#pragma once
// A counting semaphore for coroutines: acquire() suspends the caller (not its thread)
// until a permit is free. Permits go to waiters in the order they asked.
//
// A wait that its owner may give up is made with acquire_unless(stop): once `stop` is
// true, wake(stop) ends every such wait with nothing, and a later one ends at once.
//
//   std::atomic<bool> stopped{false};
//   auto permit = co_await sem.acquire_unless(stopped);    // nullopt: stopped
//   ...                                                      // elsewhere:
//   stopped = true;
//   sem.wake(stopped);

#include "core/runtime/task.hpp"
#include "core/runtime/wait_list.hpp"

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace orv::core::runtime {

class Semaphore {
 public:
  // Holds one permit and gives it back when destroyed.
  class Permit {
   public:
    Permit(Permit&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Permit& operator=(Permit&& other) noexcept;
    ~Permit() { release(); }
    void release();

   private:
    friend class Semaphore;
    explicit Permit(Semaphore* owner) : owner_(owner) {}
    Semaphore* owner_;
  };

  explicit Semaphore(std::size_t permits) : available_(permits) {}
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  Task<Permit> acquire();
  // A permit, or nothing once `stop` is true (see above); `stop` outlives the wait.
  Task<std::optional<Permit>> acquire_unless(const std::atomic<bool>& stop);
  // Ends the waits of acquire_unless(stop) with nothing; call after setting `stop`.
  void wake(const std::atomic<bool>& stop);
  std::optional<Permit> try_acquire();
  std::size_t available() const;

 private:
  // A waiter is completed with true when it is given a permit, false when woken without.
  struct Parked {
    detail::Waiter<bool> waiter;
    const std::atomic<bool>* stop;  // null for acquire()
  };
  Task<bool> park(const std::atomic<bool>* stop);
  void give_back();

  mutable std::mutex mu_;
  std::size_t available_;
  std::deque<Parked> waiters_;
};

}  // namespace orv::core::runtime
