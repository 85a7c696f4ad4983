#include "core/runtime/runtime.hpp"

#include "base/log.hpp"

#include <asio/steady_timer.hpp>

#include <algorithm>
#include <thread>

namespace orv::core::runtime {

namespace {
std::size_t worker_threads(std::size_t wanted) {
  if (wanted > 0) return wanted;
  return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}
}  // namespace

void report_detached_failure(std::exception_ptr error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    log::error("orvik_core::runtime", "background task failed: {}", e.what());
  } catch (...) {
    log::error("orvik_core::runtime", "background task failed");
  }
}

Task<void> sleep_for(std::chrono::steady_clock::duration duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

Runtime::Runtime(Options options)
    : worker_count_(worker_threads(options.workers)),
      workers_(worker_count_),
      blocking_(&asio::make_service<BlockingPool>(workers_, options.blocking_threads)) {}

Runtime::~Runtime() {
  // Workers first, so no task starts new blocking work; the blocking pool is joined by
  // the workers' context when it shuts its services down.
  workers_.stop();
  workers_.join();
}

}  // namespace orv::core::runtime
