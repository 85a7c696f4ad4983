#include "core/runtime/event.hpp"

#include "core/runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace rt = orv::core::runtime;

// Tasks that wait before the set and one that waits after all go on, whichever thread
// sets it; a second set changes nothing.
TEST(Event, WakesEveryWaiterBeforeAndAfterItIsSet) {
  rt::Runtime runtime({.workers = 2, .blocking_threads = 1});
  auto event = std::make_shared<rt::Event>();
  std::atomic<int> woken{0};
  std::vector<std::promise<void>> parked(3);
  std::vector<std::future<void>> ends;
  for (auto& p : parked) {
    auto end = std::make_shared<std::promise<void>>();
    ends.push_back(end->get_future());
    runtime.spawn([](std::shared_ptr<rt::Event> e, std::atomic<int>& n, std::promise<void>& started,
                     std::shared_ptr<std::promise<void>> done) -> rt::Task<void> {
      started.set_value();
      co_await e->wait();
      ++n;
      done->set_value();
    }(event, woken, p, end));
  }
  for (auto& p : parked) p.get_future().wait();
  EXPECT_FALSE(event->is_set());
  EXPECT_EQ(woken.load(), 0);

  std::thread([&] { event->set(); }).join();
  for (auto& end : ends) end.wait();
  EXPECT_EQ(woken.load(), 3);
  event->set();
  EXPECT_TRUE(event->is_set());
  runtime.block_on(event->wait());  // already set: at once
}
