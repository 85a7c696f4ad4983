#include "core/runtime/queue.hpp"
#include "core/runtime/runtime.hpp"

#include <gtest/gtest.h>

namespace rt = orv::core::runtime;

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
