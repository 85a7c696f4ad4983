#pragma once
// Locks for coroutines: a waiting task suspends, its thread goes on with other work.
//
//   RwLock<std::map<std::string, Game>> games;
//   { auto g = co_await games.read();  use(g->size()); }     // shared
//   { auto g = co_await games.write(); g->erase(key); }      // exclusive
//
// Waiters are served in arrival order, so a steady stream of readers cannot starve a
// writer. Guards release on destruction; a guard must not outlive its lock.

#include "core/runtime/semaphore.hpp"
#include "core/runtime/task.hpp"
#include "core/runtime/wait_list.hpp"

#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

namespace orv::core::runtime {

namespace detail {

// The waiting and granting of a read-write lock, without the value it guards.
class RwLockCore {
 public:
  Task<void> lock_shared();
  Task<void> lock_exclusive();
  void unlock_shared();
  void unlock_exclusive();

 private:
  struct Pending {
    bool exclusive;
    Waiter<> waiter;
  };
  void grant_waiting();  // with mu_ held

  std::mutex mu_;
  std::size_t readers_ = 0;
  bool writer_ = false;
  std::deque<Pending> waiting_;
};

}  // namespace detail

template <typename T>
class RwLock {
 public:
  class ReadGuard {
   public:
    ReadGuard(ReadGuard&& o) noexcept : lock_(std::exchange(o.lock_, nullptr)) {}
    ReadGuard& operator=(ReadGuard&&) = delete;
    ~ReadGuard() {
      if (lock_) lock_->core_.unlock_shared();
    }
    const T& operator*() const { return lock_->value_; }
    const T* operator->() const { return &lock_->value_; }

   private:
    friend class RwLock;
    explicit ReadGuard(RwLock* lock) : lock_(lock) {}
    RwLock* lock_;
  };

  class WriteGuard {
   public:
    WriteGuard(WriteGuard&& o) noexcept : lock_(std::exchange(o.lock_, nullptr)) {}
    WriteGuard& operator=(WriteGuard&&) = delete;
    ~WriteGuard() {
      if (lock_) lock_->core_.unlock_exclusive();
    }
    T& operator*() const { return lock_->value_; }
    T* operator->() const { return &lock_->value_; }

   private:
    friend class RwLock;
    explicit WriteGuard(RwLock* lock) : lock_(lock) {}
    RwLock* lock_;
  };

  template <typename... A>
  explicit RwLock(A&&... args) : value_(std::forward<A>(args)...) {}
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  Task<ReadGuard> read() {
    co_await core_.lock_shared();
    co_return ReadGuard(this);
  }
  Task<WriteGuard> write() {
    co_await core_.lock_exclusive();
    co_return WriteGuard(this);
  }

 private:
  detail::RwLockCore core_;
  T value_;
};

// A mutex for coroutines around one value.
template <typename T>
class Mutex {
 public:
  class Guard {
   public:
    Guard(Guard&&) noexcept = default;
    Guard& operator=(Guard&&) = delete;
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    friend class Mutex;
    Guard(Semaphore::Permit permit, T* value) : permit_(std::move(permit)), value_(value) {}
    Semaphore::Permit permit_;
    T* value_;
  };

  template <typename... A>
  explicit Mutex(A&&... args) : value_(std::forward<A>(args)...) {}
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  Task<Guard> lock() {
    auto permit = co_await gate_.acquire();
    co_return Guard(std::move(permit), &value_);
  }

  // The value without the lock, for the destructor of the object that owns the mutex,
  // when no guard can be alive any more.
  T& unguarded() { return value_; }

 private:
  Semaphore gate_{1};
  T value_;
};

}  // namespace orv::core::runtime
