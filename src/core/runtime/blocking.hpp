#pragma once
// The blocking pool: threads for work that would hold a runtime worker too long (file
// and archive work, SQLite, synchronous HTTP). One closure per operation:
//
//   auto bytes = co_await spawn_blocking([&] { return fs::read_file(path); });
//
// The closure runs on a pool thread; the caller resumes on its own executor with the
// closure's value, or with the exception it threw.

#include "core/runtime/event.hpp"
#include "core/runtime/task.hpp"

#include <asio/execution_context.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace orv::core::runtime {

// Kept as a service of the worker pool's execution context, so every task can reach
// the blocking pool of its own runtime. Made by Runtime with its size; on any other
// context the first use makes one with the default size.
class BlockingPool : public asio::execution_context::service {
 public:
  static constexpr std::size_t default_threads = 64;
  static asio::execution_context::id id;

  explicit BlockingPool(asio::execution_context& owner, std::size_t threads = default_threads);
  ~BlockingPool() override;

  asio::thread_pool::executor_type executor() { return pool_.get_executor(); }
  std::size_t threads() const { return threads_; }

 private:
  void shutdown() override;

  std::size_t threads_;
  asio::thread_pool pool_;
};

// The blocking pool that belongs to `ex`'s execution context.
BlockingPool& blocking_pool_of(const Executor& ex);

// g++ 12 destroys a closure temporary inside a co_await expression twice, so a closure
// that owns anything (captures a string or a shared_ptr by value) must be named first
// and passed as an lvalue; it is copied. Closures that capture only references or
// plain values may be written in place.
template <typename F>
Task<std::invoke_result_t<std::decay_t<F>&>> spawn_blocking(F&& fn) {
  using Fn = std::decay_t<F>;
  using R = std::invoke_result_t<Fn&>;
  static_assert(std::is_lvalue_reference_v<F> || std::is_trivially_destructible_v<Fn>,
                "name a closure that owns its captures before co_await spawn_blocking(...)");
  auto ex = co_await asio::this_coro::executor;
  auto pool = blocking_pool_of(ex).executor();
  if constexpr (std::is_void_v<R>) {
    auto job = [f = Fn(fn)]() mutable -> Task<void> {
      f();
      co_return;
    };
    co_await asio::co_spawn(pool, std::move(job), asio::use_awaitable);
  } else {
    std::optional<R> out;
    auto job = [&out, f = Fn(fn)]() mutable -> Task<void> {
      out.emplace(f());
      co_return;
    };
    co_await asio::co_spawn(pool, std::move(job), asio::use_awaitable);
    co_return std::move(*out);
  }
}

// Runs job(0) .. job(count - 1) on the blocking pool, at most `width` at once, each index
// once, and returns when every job started has ended. After a job throws, no further index
// is started and the first exception is rethrown. The jobs may reference the caller's
// frame: it waits for them. Name the job before the co_await, as for spawn_blocking.
inline Task<void> for_each_blocking(std::size_t count, std::size_t width, std::function<void(std::size_t)> job) {
  const std::size_t workers = std::min(count, std::max<std::size_t>(width, 1));
  if (workers == 0) co_return;
  struct Shared {
    std::function<void(std::size_t)> job;
    std::size_t count;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> left;
    std::atomic<bool> failed{false};
    std::mutex mu;
    std::exception_ptr error;
    Event ended;
    Shared(std::function<void(std::size_t)> j, std::size_t n, std::size_t w) : job(std::move(j)), count(n), left(w) {}
  };
  auto shared = std::make_shared<Shared>(std::move(job), count, workers);
  auto ex = co_await asio::this_coro::executor;
  auto pool = blocking_pool_of(ex).executor();
  for (std::size_t w = 0; w < workers; ++w) {
    asio::post(pool, [shared] {
      while (!shared->failed.load(std::memory_order_relaxed)) {
        const std::size_t i = shared->next.fetch_add(1, std::memory_order_relaxed);
        if (i >= shared->count) break;
        try {
          shared->job(i);
        } catch (...) {
          std::lock_guard lock(shared->mu);
          if (!shared->error) shared->error = std::current_exception();
          shared->failed.store(true, std::memory_order_relaxed);
        }
      }
      if (shared->left.fetch_sub(1, std::memory_order_acq_rel) == 1) shared->ended.set();
    });
  }
  co_await shared->ended.wait();
  if (shared->error) std::rethrow_exception(shared->error);
}

}  // namespace orv::core::runtime
