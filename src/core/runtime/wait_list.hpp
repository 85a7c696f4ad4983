#pragma once
// A parked completion handler: the building block of the runtime's locks, semaphore and
// queue. Each waits in a plain list under its owner's mutex and is completed by posting
// to its own executor, never inline, so completing one under a lock is safe.

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>

#include <memory>
#include <type_traits>
#include <utility>

namespace orv::core::runtime::detail {

template <typename... Args>
class Waiter {
 public:
  template <typename Handler>
  explicit Waiter(Handler&& handler)
      : impl_(std::make_unique<Impl<std::decay_t<Handler>>>(std::forward<Handler>(handler))) {}

  // Resumes the waiting operation with `args`. Call once.
  void complete(Args... args) {
    auto impl = std::move(impl_);
    impl->complete(std::move(args)...);
  }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void complete(Args... args) = 0;
  };

  template <typename Handler>
  struct Impl final : Base {
    explicit Impl(Handler h)
        : handler(std::move(h)), work(asio::make_work_guard(asio::get_associated_executor(handler))) {}

    void complete(Args... args) override {
      auto ex = asio::get_associated_executor(handler);
      asio::post(
          ex, [h = std::move(handler), ... a = std::move(args)]() mutable { std::move(h)(std::move(a)...); });
      work.reset();
    }

    Handler handler;
    asio::executor_work_guard<asio::associated_executor_t<Handler>> work;
  };

  std::unique_ptr<Base> impl_;
};

// An asynchronous operation with the completion signature void(Args...): `start` gets
// the operation's Waiter and either completes it at once or parks it.
template <typename... Args, typename Start, typename Token>
auto async_park(Start start, Token&& token) {
  return asio::async_initiate<Token, void(Args...)>(
      [start = std::move(start)](auto handler) mutable { start(Waiter<Args...>(std::move(handler))); },
      token);
}

}  // namespace orv::core::runtime::detail
