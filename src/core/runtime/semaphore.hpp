#pragma once
// A counting semaphore for coroutines: acquire() suspends the caller (not its thread)
// until a permit is free. Permits go to waiters in the order they asked.

#include "core/runtime/task.hpp"
#include "core/runtime/wait_list.hpp"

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
  std::optional<Permit> try_acquire();
  std::size_t available() const;

 private:
  void give_back();

  mutable std::mutex mu_;
  std::size_t available_;
  std::deque<detail::Waiter<>> waiters_;
};

}  // namespace orv::core::runtime
