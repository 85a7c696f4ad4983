#pragma once
// A one-shot signal: set() once, from a task or any other thread, and every wait(),
// made before or after, goes on. Later set() calls change nothing.
//
//   auto done = std::make_shared<Event>();
//   runtime::spawn(ex, [done]() -> Task<void> { ...; done->set(); }());
//   co_await done->wait();

#include "core/runtime/task.hpp"
#include "core/runtime/wait_list.hpp"

#include <mutex>
#include <vector>

namespace orv::core::runtime {

class Event {
 public:
  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void set();
  bool is_set() const;
  // Waits, without holding a thread, until set() has been called.
  Task<void> wait();

 private:
  mutable std::mutex mu_;
  bool set_ = false;
  std::vector<detail::Waiter<>> waiters_;
};

}  // namespace orv::core::runtime
