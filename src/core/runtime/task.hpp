#pragma once
// Command bodies and background jobs are coroutines on the runtime's executors.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <exception>

namespace orv::core::runtime {

template <typename T = void>
using Task = asio::awaitable<T>;

using Executor = asio::any_io_executor;

// The value a task gives: task_value_t<Task<int>> is int.
template <typename T>
struct task_value;
template <typename T>
struct task_value<Task<T>> {
  using type = T;
};
template <typename T>
using task_value_t = typename task_value<T>::type;

// Logs an exception that ended a detached task (a detached task has nobody to tell).
void report_detached_failure(std::exception_ptr error) noexcept;

// Starts `task` on `ex` and forgets it: it runs to its end on its own. An exception
// that escapes it is logged, never rethrown.
template <typename Ex>
void spawn(const Ex& ex, Task<void> task) {
  asio::co_spawn(ex, std::move(task), [](std::exception_ptr e) {
    if (e) report_detached_failure(e);
  });
}

// Waits without holding a thread.
Task<void> sleep_for(std::chrono::steady_clock::duration duration);

}  // namespace orv::core::runtime
