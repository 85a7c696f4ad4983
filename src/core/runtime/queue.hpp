#pragma once
// A bounded in-process queue between tasks. A sender waits (suspended, not blocking its
// thread) while the queue is full, so nothing is ever dropped. close() ends the queue
// for senders; receivers still get every item that was sent or was waiting to be sent,
// and then nothing (std::nullopt). Any number of senders and receivers.
//
//   auto progress = std::make_shared<Queue<DownloadProgress>>(64);
//   spawn_forwarder(ex, progress, [ch](DownloadProgress p) { ch->send(write(p)); });
//   co_await progress->send(record);   // from any task
//   progress->close();                 // when the job is done

#include "core/runtime/task.hpp"
#include "core/runtime/wait_list.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

namespace orv::core::runtime {

template <typename T>
class Queue {
 public:
  explicit Queue(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  // Puts `value` at the end, waiting while the queue is full. False (value dropped) only
  // when the queue was closed before the call.
  Task<bool> send(T value) {
    // Named: g++ 12 would destroy an owning closure temporary twice (blocking.hpp).
    auto start = [this, v = std::move(value)](detail::Waiter<bool> w) mutable {
      start_send(std::move(v), std::move(w));
    };
    bool accepted = co_await detail::async_park<bool>(std::move(start), asio::use_awaitable);
    co_return accepted;
  }

  enum class TrySend { sent, full, closed };

  // Puts `value` at the end when there is room at once, without waiting; `value` is
  // taken only when the answer is `sent`. For senders that are not tasks.
  TrySend try_send(T& value) {
    std::optional<detail::Waiter<std::optional<T>>> receiver;
    {
      std::lock_guard lock(mu_);
      if (closed_) return TrySend::closed;
      if (receivers_.empty()) {
        if (items_.size() >= capacity_ || !senders_.empty()) return TrySend::full;
        items_.push_back(std::move(value));
        return TrySend::sent;
      }
      receiver.emplace(std::move(receivers_.front()));
      receivers_.pop_front();
    }
    // Woken outside the lock, so other senders do not queue up behind the wake-up.
    receiver->complete(std::optional<T>(std::move(value)));
    return TrySend::sent;
  }

  // Puts `value` at the end from a thread that is not a task, blocking that thread while
  // the queue is full. Blocked threads are woken together once the queue is half empty,
  // not one by one as places free up. False (value dropped) when the queue is closed.
  bool send_wait(T value) {
    std::unique_lock lock(mu_);
    while (true) {
      if (closed_) return false;
      if (!receivers_.empty()) {
        auto receiver = std::move(receivers_.front());
        receivers_.pop_front();
        lock.unlock();
        receiver.complete(std::optional<T>(std::move(value)));
        return true;
      }
      if (items_.size() < capacity_ && senders_.empty()) {
        items_.push_back(std::move(value));
        return true;
      }
      ++blocked_;
      room_.wait(lock);
      --blocked_;
    }
  }

  // send_wait for each of `values` in turn, taking the lock once where there is room and
  // waking a waiting receiver once for the lot. False when the queue closed before the
  // last was put in (the rest are dropped).
  bool send_wait_all(std::span<T> values) {
    std::unique_lock lock(mu_);
    std::optional<detail::Waiter<std::optional<T>>> receiver;
    std::optional<T> first;  // for `receiver`
    auto hand_over = [&] {
      if (!receiver) return;
      lock.unlock();
      receiver->complete(std::move(first));
      receiver.reset();
      first.reset();
      lock.lock();
    };
    for (std::size_t i = 0; i < values.size();) {
      if (closed_) {
        hand_over();
        return false;
      }
      if (!receiver && !receivers_.empty()) {
        receiver.emplace(std::move(receivers_.front()));
        receivers_.pop_front();
        first.emplace(std::move(values[i++]));
        continue;
      }
      if (items_.size() < capacity_ && senders_.empty()) {
        items_.push_back(std::move(values[i++]));
        continue;
      }
      hand_over();  // the receiver frees room
      if (closed_ || (items_.size() < capacity_ && senders_.empty()) || !receivers_.empty()) continue;
      ++blocked_;
      room_.wait(lock);
      --blocked_;
    }
    lock.unlock();
    if (receiver) receiver->complete(std::move(first));
    return true;
  }

  // The next item, waiting while the queue is empty; nothing once it is closed and empty.
  Task<std::optional<T>> receive() {
    auto start = [this](detail::Waiter<std::optional<T>> w) { start_receive(std::move(w)); };
    auto item = co_await detail::async_park<std::optional<T>>(start, asio::use_awaitable);
    co_return item;
  }

  // A buffered item without waiting; nothing when none is buffered (open or closed).
  std::optional<T> try_receive() {
    std::lock_guard lock(mu_);
    if (items_.empty()) return std::nullopt;
    std::optional<T> item(std::move(items_.front()));
    items_.pop_front();
    admit_waiting_sender();
    wake_blocked();
    return item;
  }

  void close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    // Receivers only wait while nothing is buffered or pending.
    for (auto& r : receivers_) {
      std::optional<T> none;
      r.complete(std::move(none));
    }
    receivers_.clear();
    room_.notify_all();
  }

  bool closed() const {
    std::lock_guard lock(mu_);
    return closed_;
  }
  std::size_t size() const {  // buffered items, not counting senders that wait
    std::lock_guard lock(mu_);
    return items_.size();
  }
  // Senders waiting for room (tasks and blocked threads), and receivers waiting for an item.
  std::size_t waiting_senders() const {
    std::lock_guard lock(mu_);
    return senders_.size() + blocked_;
  }
  std::size_t waiting_receivers() const {
    std::lock_guard lock(mu_);
    return receivers_.size();
  }
  std::size_t capacity() const { return capacity_; }

 private:
  struct PendingSend {
    T value;
    detail::Waiter<bool> waiter;
  };

  void start_send(T value, detail::Waiter<bool> w) {
    std::optional<detail::Waiter<std::optional<T>>> receiver;
    {
      std::lock_guard lock(mu_);
      if (closed_) return w.complete(false);
      if (receivers_.empty()) {
        if (items_.size() < capacity_) {
          items_.push_back(std::move(value));
          return w.complete(true);
        }
        senders_.push_back(PendingSend{std::move(value), std::move(w)});
        return;
      }
      receiver.emplace(std::move(receivers_.front()));
      receivers_.pop_front();
    }
    receiver->complete(std::optional<T>(std::move(value)));
    w.complete(true);
  }

  void start_receive(detail::Waiter<std::optional<T>> w) {
    std::lock_guard lock(mu_);
    if (!items_.empty()) {
      std::optional<T> item(std::move(items_.front()));
      items_.pop_front();
      admit_waiting_sender();
      wake_blocked();
      return w.complete(std::move(item));
    }
    if (closed_) return w.complete(std::nullopt);
    receivers_.push_back(std::move(w));
  }

  // With mu_ held, after an item left: a waiting sender takes the freed place.
  void admit_waiting_sender() {
    if (senders_.empty()) return;
    auto s = std::move(senders_.front());
    senders_.pop_front();
    items_.push_back(std::move(s.value));
    s.waiter.complete(true);
  }

  // With mu_ held, after an item left: blocked threads go on once half the places are free.
  void wake_blocked() {
    if (blocked_ != 0 && senders_.empty() && items_.size() <= capacity_ / 2) room_.notify_all();
  }

  const std::size_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable room_;  // for threads blocked in send_wait
  std::size_t blocked_ = 0;
  std::deque<T> items_;
  std::deque<PendingSend> senders_;
  std::deque<detail::Waiter<std::optional<T>>> receivers_;
  bool closed_ = false;
};

template <typename R>
inline constexpr bool is_task_v = false;
template <typename R>
inline constexpr bool is_task_v<Task<R>> = true;

// Hands every item of `queue` to `sink`, in order, until the queue is closed and empty.
// A sink that is a task (`Task<R>(T)`) is waited for before the next item. A task of
// its own; nobody waits for it. A sink that throws loses that item only.
template <typename T, typename Ex, typename Sink>
void spawn_forwarder(const Ex& ex, std::shared_ptr<Queue<T>> queue, Sink sink) {
  spawn(ex, [](std::shared_ptr<Queue<T>> q, Sink s) -> Task<void> {
    while (true) {
      auto item = co_await q->receive();
      if (!item) break;
      // Whatever piled up meanwhile goes without a round through the scheduler each.
      for (; item; item = q->try_receive()) {
        try {
          if constexpr (is_task_v<std::invoke_result_t<Sink&, T>>) {
            co_await s(std::move(*item));
          } else {
            s(std::move(*item));
          }
        } catch (...) {
          report_detached_failure(std::current_exception());
        }
      }
    }
  }(std::move(queue), std::move(sink)));
}

}  // namespace orv::core::runtime
