#pragma once
// An in-memory cache of answers: at most `capacity` entries, each served for `ttl` after
// it was stored (or stored again); reading does not extend it. When a new key finds the
// cache full, the entry stored longest ago makes room. A lookup hands back a copy.
// Many tasks and threads may use one cache at once: every call holds its lock only for
// the map work and the copy, never across a wait.
//
//   TtlCache<Project> projects({.capacity = 500, .ttl = std::chrono::hours(24)});
//   if (auto hit = projects.get(id)) return *hit;
//   projects.put(id, fetched);

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace orv::core::cache {

using TimePoint = std::chrono::steady_clock::time_point;
// Where a cache reads the time; tests pass one they move by hand.
using Clock = std::function<TimePoint()>;

inline Clock steady_clock() {
  return [] { return std::chrono::steady_clock::now(); };
}

struct CacheLimits {
  std::size_t capacity = 0;  // entries, whatever each holds
  std::chrono::seconds ttl{0};
};

template <class Value, class Key = std::string>
class TtlCache {
 public:
  explicit TtlCache(CacheLimits limits, Clock clock = steady_clock())
      : limits_(limits), clock_(clock ? std::move(clock) : steady_clock()) {}
  TtlCache(const TtlCache&) = delete;
  TtlCache& operator=(const TtlCache&) = delete;

  const CacheLimits& limits() const { return limits_; }

  // A copy of the live entry under `key`, or nothing.
  std::optional<Value> get(const Key& key) const {
    const TimePoint now = clock_();
    std::lock_guard lock(mutex_);
    const auto at = index_.find(key);
    if (at == index_.end() || expired(*at->second, now)) return std::nullopt;
    return at->second->value;
  }

  // Stores `value` under `key`, replacing what the key held; its time starts now.
  void put(Key key, Value value) {
    if (limits_.capacity == 0) return;
    const TimePoint now = clock_();
    std::lock_guard lock(mutex_);
    if (const auto at = index_.find(key); at != index_.end()) {
      order_.erase(at->second);
      index_.erase(at);
    }
    // Store order is expiry order (one time to live for all), so the oldest go first.
    while (!order_.empty() && (expired(order_.front(), now) || order_.size() >= limits_.capacity)) {
      index_.erase(order_.front().key);
      order_.pop_front();
    }
    order_.push_back(Entry{key, std::move(value), now});
    index_.emplace(std::move(key), std::prev(order_.end()));
  }

  // Entries held, expired ones not yet dropped included.
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return order_.size();
  }

 private:
  struct Entry {
    Key key;
    Value value;
    TimePoint stored;
  };

  bool expired(const Entry& e, TimePoint now) const { return now - e.stored >= limits_.ttl; }

  CacheLimits limits_;
  Clock clock_;
  mutable std::mutex mutex_;
  std::list<Entry> order_;  // oldest store first
  std::unordered_map<Key, typename std::list<Entry>::iterator> index_;
};

}  // namespace orv::core::cache
