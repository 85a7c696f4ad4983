#pragma once
// The blocking pool: threads for work that would hold a runtime worker too long (file
// and archive work, SQLite, synchronous HTTP). One closure per operation:
//
//   auto bytes = co_await spawn_blocking([&] { return fs::read_file(path); });
//
// The closure runs on a pool thread; the caller resumes on its own executor with the
// closure's value, or with the exception it threw.

#include "core/runtime/task.hpp"

#include <asio/execution_context.hpp>
#include <asio/thread_pool.hpp>

#include <cstddef>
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

}  // namespace orv::core::runtime
