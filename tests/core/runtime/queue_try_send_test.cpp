#include "core/runtime/queue.hpp"
#include "core/runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace rt = orv::core::runtime;

namespace {

// Waits until `ready` holds (false after 10 s).
template <typename F>
bool wait_until(F ready) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

TEST(Queue, TrySendTakesWhatFitsAndLeavesTheRest) {
  rt::Runtime runtime({.workers = 1, .blocking_threads = 1});
  rt::Queue<int> q(2);
  using R = rt::Queue<int>::TrySend;
  int a = 1, b = 2, c = 3;
  EXPECT_EQ(q.try_send(a), R::sent);
  EXPECT_EQ(q.try_send(b), R::sent);
  EXPECT_EQ(q.try_send(c), R::full);
  EXPECT_EQ(c, 3);  // kept by the caller
  EXPECT_EQ(runtime.block_on(q.receive()), 1);
  EXPECT_EQ(q.try_send(c), R::sent);
  q.close();
  int d = 4;
  EXPECT_EQ(q.try_send(d), R::closed);
  EXPECT_EQ(runtime.block_on(q.receive()), 2);
  EXPECT_EQ(runtime.block_on(q.receive()), 3);
  EXPECT_EQ(runtime.block_on(q.receive()), std::nullopt);
}

// A thread that is not a task waits in send_wait while the queue is full, and goes on
// once half of it is free; everything arrives in order, and a closed queue refuses.
TEST(Queue, SendWaitBlocksAThreadWhileFullAndKeepsTheOrder) {
  rt::Runtime runtime({.workers = 2, .blocking_threads = 1});
  auto q = std::make_shared<rt::Queue<int>>(4);
  std::atomic<int> sent{0};
  std::thread sender([&] {
    for (int i = 0; i < 40; ++i) {
      ASSERT_TRUE(q->send_wait(i));
      ++sent;
    }
  });
  EXPECT_TRUE(wait_until([&] { return q->waiting_senders() == 1; }));
  EXPECT_EQ(sent.load(), 4);  // full: the fifth waits
  EXPECT_EQ(q->size(), 4u);
  EXPECT_EQ(runtime.block_on(q->receive()), 0);
  EXPECT_EQ(q->waiting_senders(), 1u);  // three left: more than half still taken, nobody woken
  EXPECT_EQ(sent.load(), 4);
  EXPECT_EQ(runtime.block_on(q->receive()), 1);
  std::vector<int> got;
  while (got.size() < 38) got.push_back(*runtime.block_on(q->receive()));
  sender.join();
  for (int i = 0; i < 38; ++i) EXPECT_EQ(got[i], i + 2);

  // A receiver that waits gets the item straight from the thread.
  auto waiting = std::async(std::launch::async, [&] { return runtime.block_on(q->receive()); });
  EXPECT_TRUE(wait_until([&] { return q->waiting_receivers() == 1; }));
  EXPECT_TRUE(q->send_wait(7));
  EXPECT_EQ(waiting.get(), 7);

  // Closing wakes a blocked thread, which is refused.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(q->send_wait(i));
  auto blocked = std::async(std::launch::async, [&] { return q->send_wait(99); });
  EXPECT_TRUE(wait_until([&] { return q->waiting_senders() == 1; }));
  q->close();
  EXPECT_FALSE(blocked.get());
  EXPECT_FALSE(q->send_wait(100));
}

// send_wait_all: a waiting receiver gets the first of the lot and the rest stay queued
// behind it in order; a lot larger than the room waits like send_wait; a closed queue
// drops what is left.
TEST(Queue, SendWaitAllKeepsTheOrderAndWaitsForRoom) {
  rt::Runtime runtime({.workers = 2, .blocking_threads = 1});
  auto q = std::make_shared<rt::Queue<int>>(4);

  auto waiting = std::async(std::launch::async, [&] { return runtime.block_on(q->receive()); });
  EXPECT_TRUE(wait_until([&] { return q->waiting_receivers() == 1; }));
  std::vector<int> lot{1, 2, 3};
  EXPECT_TRUE(q->send_wait_all(lot));
  EXPECT_EQ(waiting.get(), 1);
  EXPECT_EQ(q->try_receive(), 2);
  EXPECT_EQ(q->try_receive(), 3);
  EXPECT_EQ(q->try_receive(), std::nullopt);

  std::vector<int> many(10);
  for (int i = 0; i < 10; ++i) many[i] = 10 + i;
  auto sender = std::async(std::launch::async, [&] { return q->send_wait_all(many); });
  EXPECT_TRUE(wait_until([&] { return q->waiting_senders() == 1; }));
  EXPECT_EQ(q->size(), 4u);
  std::vector<int> got;
  while (got.size() < 10) got.push_back(*runtime.block_on(q->receive()));
  EXPECT_TRUE(sender.get());
  for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], 10 + i);

  std::vector<int> full{1, 2, 3, 4, 5};
  auto blocked = std::async(std::launch::async, [&] { return q->send_wait_all(full); });
  EXPECT_TRUE(wait_until([&] { return q->waiting_senders() == 1; }));
  q->close();
  EXPECT_FALSE(blocked.get());
  EXPECT_EQ(q->size(), 4u);  // the fifth was dropped
}
