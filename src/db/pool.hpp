#pragma once
// The connection pool on the database file: at most a few connections, handed out one
// per query and given back when the lease ends. Thread-safe; share it as PoolPtr.

#include "db/connection.hpp"
#include "db/crypto.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace orv::db {

struct PoolOptions {
  std::size_t max_connections = 5;
  std::chrono::milliseconds acquire_timeout{30000};  // wait for a free connection
  std::chrono::milliseconds busy_timeout{5000};      // wait for another connection's lock
};

class Pool {
 public:
  // One borrowed connection; goes back to the pool when destroyed. The pool must
  // outlive its leases.
  class Lease {
   public:
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    Connection& operator*() const { return *conn_; }
    Connection* operator->() const { return conn_.get(); }

   private:
    friend class Pool;
    Lease(Pool* pool, std::unique_ptr<Connection> conn) : pool_(pool), conn_(std::move(conn)) {}
    Pool* pool_;
    std::unique_ptr<Connection> conn_;
  };

  // Opens the first connection at once, so an unusable file fails here. Throws orv::Error.
  static std::shared_ptr<Pool> create(const std::filesystem::path& path, crypto::TokenCipher cipher,
                                      PoolOptions options = {});

  // A free connection, a new one while fewer than the limit are open, or after waiting
  // up to the acquire timeout "pool timed out while waiting for an open connection".
  Lease acquire();

  const crypto::TokenCipher& cipher() const { return cipher_; }
  const std::filesystem::path& path() const { return path_; }
  std::size_t open_connections() const;

  Pool(const std::filesystem::path& path, crypto::TokenCipher cipher, PoolOptions options);
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

 private:
  void give_back(std::unique_ptr<Connection> conn);

  std::filesystem::path path_;
  crypto::TokenCipher cipher_;
  PoolOptions options_;
  mutable std::mutex mu_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::size_t open_ = 0;
};

using PoolPtr = std::shared_ptr<Pool>;

}  // namespace orv::db
