/*
 * Ties a pool of blocking threads to an execution context as a service, so it can be found again
 * from that context's executors.
 */
#include "core/runtime/blocking.hpp"

#include <asio/execution/context.hpp>
#include <asio/query.hpp>

namespace orv::core::runtime {

asio::execution_context::id BlockingPool::id;

BlockingPool::BlockingPool(asio::execution_context& owner, std::size_t threads)
    : asio::execution_context::service(owner), threads_(threads == 0 ? 1 : threads), pool_(threads_) {}

BlockingPool::~BlockingPool() { shutdown(); }

void BlockingPool::shutdown() {
  // Stopping first drops jobs still queued, so join waits just for those already running.
  pool_.stop();
  pool_.join();
}

BlockingPool& blocking_pool_of(const Executor& ex) {
  auto& context = asio::query(ex, asio::execution::context);
  return asio::use_service<BlockingPool>(context);
}

}  // namespace orv::core::runtime
