/*
 * Lends out database connections, reusing the most recently returned one, opening another while
 * below the limit, and otherwise waiting until a Lease gives one back or the timeout passes. The
 * mutex guards the idle list and open_, which counts idle and lent connections together. A Lease
 * points back at its pool, so it must not outlive it.
 */
#include "db/pool.hpp"

#include "base/error.hpp"

namespace orv::db {

// Moving empties the source's conn_, so only one Lease returns the connection.
Pool::Lease::Lease(Lease&& other) noexcept : pool_(other.pool_), conn_(std::move(other.conn_)) {}

Pool::Lease::~Lease() {
  if (conn_) pool_->give_back(std::move(conn_));
}

Pool::Pool(const std::filesystem::path& path, crypto::TokenCipher cipher, PoolOptions options)
    : path_(path), cipher_(std::move(cipher)), options_(options) {}

std::shared_ptr<Pool> Pool::create(const std::filesystem::path& path, crypto::TokenCipher cipher,
                                   PoolOptions options) {
  auto pool = std::make_shared<Pool>(path, std::move(cipher), options);
  pool->acquire();  // the first connection stays idle in the pool
  return pool;
}

Pool::Lease Pool::acquire() {
  std::unique_lock lock(mu_);
  bool ready = freed_.wait_for(lock, options_.acquire_timeout,
                               [&] { return !idle_.empty() || open_ < options_.max_connections; });
  if (!ready) throw Error("pool timed out while waiting for an open connection");
  if (!idle_.empty()) {
    auto conn = std::move(idle_.back());
    idle_.pop_back();
    return Lease(this, std::move(conn));
  }
  // Reserves the slot before unlocking, so other threads cannot exceed the limit while this one
  // opens its file. If opening fails, the slot is released and a waiter woken.
  ++open_;
  lock.unlock();
  try {
    return Lease(this, std::make_unique<Connection>(path_, ConnectionSettings{options_.busy_timeout}));
  } catch (...) {
    lock.lock();
    --open_;
    freed_.notify_one();
    throw;
  }
}

void Pool::give_back(std::unique_ptr<Connection> conn) {
  {
    std::lock_guard lock(mu_);
    idle_.push_back(std::move(conn));
  }
  freed_.notify_one();
}

std::size_t Pool::open_connections() const {
  std::lock_guard lock(mu_);
  return open_;
}

}  // namespace orv::db
