#pragma once
// The process's asynchronous runtime: a pool of worker threads that runs every command
// as a task of its own, a separate blocking pool (blocking.hpp) and timers.
//
//   Runtime rt;
//   rt.spawn(job());                    // detached
//   auto pool = rt.block_on(open());    // from a thread outside the runtime only
//
// Destroying the runtime stops both pools; tasks that have not ended are dropped.

#include "core/runtime/blocking.hpp"
#include "core/runtime/task.hpp"

#include <asio/detached.hpp>
#include <asio/thread_pool.hpp>

#include <cstddef>
#include <exception>
#include <future>
#include <utility>

namespace orv::core::runtime {

struct Options {
  std::size_t workers = 0;  // 0: one per hardware thread, at least 2
  std::size_t blocking_threads = BlockingPool::default_threads;
};

class Runtime {
 public:
  using executor_type = asio::thread_pool::executor_type;

  explicit Runtime(Options options = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  executor_type executor() { return workers_.get_executor(); }
  BlockingPool& blocking() { return *blocking_; }
  std::size_t workers() const { return worker_count_; }

  void spawn(Task<void> task) { runtime::spawn(executor(), std::move(task)); }

  // Runs `task` on the workers and waits for its value or exception. Never call it
  // from a worker thread: it would wait for itself.
  template <typename T>
  T block_on(Task<T> task) {
    std::promise<T> done;
    auto result = done.get_future();
    asio::co_spawn(executor(), settle(std::move(task), done), asio::detached);
    return result.get();
  }

 private:
  template <typename T>
  static Task<void> settle(Task<T> task, std::promise<T>& done) {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        done.set_value();
      } else {
        done.set_value(co_await std::move(task));
      }
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  }

  std::size_t worker_count_;
  asio::thread_pool workers_;
  BlockingPool* blocking_;
};

}  // namespace orv::core::runtime
