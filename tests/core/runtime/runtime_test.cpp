/*
 * Runs tasks, blocking jobs, locks, queues and file jobs on small real runtimes and checks their
 * results, limits and order from the test's own thread. Spawned tasks report through atomics and a
 * Latch, and the test waits for them before it reads what they left. Limits are checked by raising
 * a counter on entry, lowering it on exit and keeping its peak with raise_peak. Short sleeps
 * inside the guarded parts make the tasks overlap, so that a missing limit would show.
 */
#include "core/runtime/runtime.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/blocking_fs.hpp"
#include "core/runtime/queue.hpp"
#include "core/runtime/rw_lock.hpp"
#include "core/runtime/semaphore.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace rt = orv::core::runtime;
using namespace std::chrono_literals;

namespace {

// Waits for `n` tasks that each call done() once.
class Latch {
 public:
  // n must match the number of done() calls to come; with fewer calls wait() runs into its limit.
  explicit Latch(int n) : left_(n) {}
  void done() { --left_; }
  // Polls every millisecond and gives false once the limit has passed, so a stuck task shows up as
  // a failed check.
  bool wait(std::chrono::milliseconds limit = 10s) const {
    auto until = std::chrono::steady_clock::now() + limit;
    while (left_.load() > 0) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

 private:
  std::atomic<int> left_;
};

// Raises peak to now unless it is already as high. A failed exchange loads the current value into
// seen and the test is made again: with now 5 and seen 3, if another thread stores 6 first, seen
// becomes 6 and the loop ends with 6 kept.
void raise_peak(std::atomic<int>& peak, int now) {
  int seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
}

}  // namespace

TEST(Runtime, BlockOnGivesValueOrRethrows) {
  rt::Runtime runtime({.workers = 2, .blocking_threads = 2});
  EXPECT_EQ(runtime.block_on([]() -> rt::Task<int> { co_return 42; }()), 42);
  EXPECT_THROW(runtime.block_on([]() -> rt::Task<void> {
    // The co_return is never reached, but it makes the lambda a coroutine, so the error is thrown
    // inside the task and has to come out through block_on.
    throw orv::Error("boom");
    co_return;
  }()),
               orv::Error);
}

TEST(Runtime, BlockingWorkRunsOffTheWorkersAndReturnsItsValueOrError) {
  // With a single worker there is only one thread the task can go on with, which is what lets the
  // thread ids below be compared.
  rt::Runtime runtime({.workers = 1, .blocking_threads = 2});
  auto caller = std::make_shared<std::thread::id>();
  auto job = std::make_shared<std::thread::id>();
  // State goes in as parameters, not captures: parameters live in the coroutine's frame, while
  // captures would die with the temporary lambda at the end of this statement.
  auto text = runtime.block_on([](auto caller, auto job) -> rt::Task<std::string> {
    *caller = std::this_thread::get_id();
    auto work = [job] {
      *job = std::this_thread::get_id();
      return std::string("done");
    };
    auto value = co_await rt::spawn_blocking(work);
    EXPECT_EQ(*caller, std::this_thread::get_id());  // back on the one worker
    co_return value;
  }(caller, job));
  EXPECT_EQ(text, "done");
  EXPECT_NE(*caller, *job);

  try {
    runtime.block_on(
        []() -> rt::Task<void> { co_await rt::spawn_blocking([] { throw orv::Error("disk full"); }); }());
    FAIL() << "no exception";
  } catch (const orv::Error& e) {
    EXPECT_STREQ(e.what(), "disk full");
  }
}

TEST(Runtime, ForEachBlockingRunsEveryIndexOnceAtMostWidthAtOnce) {
  rt::Runtime runtime({.workers = 1, .blocking_threads = 16});
  std::vector<std::atomic<int>> runs(100);
  std::atomic<int> now{0}, peak{0};
  std::function<void(std::size_t)> job = [&](std::size_t i) {
    raise_peak(peak, ++now);
    // Between 0 and 1200 microseconds depending on the index, so jobs overlap and finish out of
    // order.
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (i % 7)));
    ++runs[i];
    --now;
  };
  runtime.block_on([](std::function<void(std::size_t)>& job) -> rt::Task<void> {
    co_await rt::for_each_blocking(100, 8, job);
    co_await rt::for_each_blocking(0, 8, job);  // nothing to do
  }(job));
  for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
  // The pool has 16 threads, so it is the width of 8 that must hold the jobs back. The next check
  // makes sure they did not simply run one after another.
  EXPECT_LE(peak.load(), 8);
  EXPECT_GT(peak.load(), 1);

  // A job that throws: the others end, nothing new starts, and its error comes back.
  std::atomic<int> started{0};
  // Index 3 is among the first four, so the error comes early, while the other jobs are kept
  // short.
  std::function<void(std::size_t)> failing = [&](std::size_t i) {
    ++started;
    if (i == 3) throw orv::Error("Is a directory (os error 21)");
    std::this_thread::sleep_for(1ms);
  };
  try {
    runtime.block_on([](std::function<void(std::size_t)>& job) -> rt::Task<void> {
      co_await rt::for_each_blocking(1000, 4, job);
    }(failing));
    FAIL() << "no exception";
  } catch (const orv::Error& e) {
    EXPECT_STREQ(e.what(), "Is a directory (os error 21)");
  }
  // Jobs already under way may finish, and a few may start before the error is noticed; 20 leaves
  // room for that and is still far from the 1000 asked for.
  EXPECT_LT(started.load(), 20);
}

// The first task's job ends only when the second task sets release. If the job held the one
// worker, the second task would never run and the latch would time out.
TEST(Runtime, ABlockingJobDoesNotHoldTheOnlyWorker) {
  rt::Runtime runtime({.workers = 1, .blocking_threads = 2});
  std::atomic<bool> release{false};
  std::atomic<bool> other_ran{false};
  Latch latch(2);
  runtime.spawn([](auto& release, auto& latch) -> rt::Task<void> {
    co_await rt::spawn_blocking([&] {
      while (!release) std::this_thread::sleep_for(1ms);
    });
    latch.done();
  }(release, latch));
  runtime.spawn([](auto& other_ran, auto& release, auto& latch) -> rt::Task<void> {
    co_await rt::sleep_for(5ms);
    other_ran = true;
    release = true;
    latch.done();
  }(other_ran, release, latch));
  ASSERT_TRUE(latch.wait());
  EXPECT_TRUE(other_ran);
}

TEST(Runtime, SemaphoreBoundsTasksInFlightAndServesEveryWaiter) {
  rt::Runtime runtime({.workers = 4, .blocking_threads = 2});
  rt::Semaphore permits(8);
  std::atomic<int> in_flight{0}, peak{0};
  Latch latch(40);
  for (int i = 0; i < 40; ++i) {
    runtime.spawn([](auto& permits, auto& in_flight, auto& peak, auto& latch) -> rt::Task<void> {
      auto permit = co_await permits.acquire();
      // Counted after the permit is taken and lowered before it is given back, so the count can't
      // exceed the permits in use.
      raise_peak(peak, ++in_flight);
      co_await rt::sleep_for(20ms);
      --in_flight;
      latch.done();
    }(permits, in_flight, peak, latch));
  }
  ASSERT_TRUE(latch.wait());
  EXPECT_LE(peak.load(), 8);
  EXPECT_GT(peak.load(), 1);
  EXPECT_EQ(permits.available(), 8u);
  auto one = permits.try_acquire();
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(permits.available(), 7u);
  one->release();
  EXPECT_EQ(permits.available(), 8u);
}

// Waits made with acquire_unless(stop) end without a permit on wake(stop), or at once
// once `stop` is set; the other waits keep theirs.
TEST(Runtime, SemaphoreWaitsGivenUpEndWithoutAPermit) {
  rt::Runtime runtime({.workers = 2, .blocking_threads = 1});
  rt::Semaphore permits(1);
  std::atomic<bool> stop{false}, other{false};
  // waiting is 0 and the other two are positive, so the sum of several outcomes equals waiting
  // only while none has settled.
  enum Outcome : int { waiting, permit, nothing };
  auto wait_unless = [](rt::Semaphore& p, const std::atomic<bool>& s, std::atomic<int>& out) -> rt::Task<void> {
    auto got = co_await p.acquire_unless(s);
    out = got ? permit : nothing;
  };
  auto wait = [](rt::Semaphore& p, std::atomic<int>& out) -> rt::Task<void> {
    auto got = co_await p.acquire();
    out = permit;
  };
  // Polls for about ten seconds at most; a wait that never ends comes back as waiting and fails
  // the comparison.
  auto settled = [](const std::atomic<int>& out) {
    for (int i = 0; i < 10000 && out.load() == waiting; ++i) std::this_thread::sleep_for(1ms);
    return out.load();
  };

  // Takes the only permit, so the three tasks below have to queue.
  auto held = permits.try_acquire();
  std::atomic<int> stopped{waiting}, plain{waiting}, unrelated{waiting};
  runtime.spawn(wait_unless(permits, stop, stopped));
  runtime.spawn(wait(permits, plain));
  runtime.spawn(wait_unless(permits, other, unrelated));
  // Gives the tasks time to reach their waits, so that the wake below meets a wait in progress.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(stopped.load() + plain.load() + unrelated.load(), waiting);

  // The flag is set before the wake. Only the wait made with this same flag ends; the one made
  // with other stays in the queue.
  stop = true;
  permits.wake(stop);
  EXPECT_EQ(settled(stopped), nothing);
  // Clearing the optional gives the permit back. The task that gets it returns it when it ends,
  // which lets the last one through.
  held.reset();  // to the plain wait or the unrelated one, then to the other
  EXPECT_EQ(settled(plain), permit);
  EXPECT_EQ(settled(unrelated), permit);

  std::atomic<int> late{waiting};
  runtime.spawn(wait_unless(permits, stop, late));
  EXPECT_EQ(settled(late), nothing);
  // The tasks store their outcome while they still hold the permit, so it may come back slightly
  // after the outcome is seen.
  for (int i = 0; i < 1000 && permits.available() != 1; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(permits.available(), 1u);
}

TEST(Runtime, RwLockSharesReadersExcludesWritersAndServesInOrder) {
  rt::Runtime runtime({.workers = 4, .blocking_threads = 2});
  rt::RwLock<std::vector<std::string>> lock;
  std::atomic<int> readers{0}, peak_readers{0}, writers{0};
  std::atomic<bool> overlap{false};
  Latch latch(12);
  for (int i = 0; i < 12; ++i) {
    // Indices 3, 7 and 11 write and the other nine read, hence the size of 3 expected at the end.
    bool writer = i % 4 == 3;
    runtime.spawn([](bool writer, int i, auto& lock, auto& readers, auto& peak_readers, auto& writers,
                     auto& overlap, auto& latch) -> rt::Task<void> {
      if (writer) {
        auto g = co_await lock.write();
        // Any other holder seen from inside the write lock is an overlap. Both counters are
        // lowered while the guard is still held, so the next holder finds no stale count.
        if (++writers > 1 || readers > 0) overlap = true;
        g->push_back("w" + std::to_string(i));
        co_await rt::sleep_for(2ms);
        --writers;
      } else {
        auto g = co_await lock.read();
        if (writers > 0) overlap = true;
        raise_peak(peak_readers, ++readers);
        co_await rt::sleep_for(20ms);
        --readers;
      }
      latch.done();
    }(writer, i, lock, readers, peak_readers, writers, overlap, latch));
  }
  ASSERT_TRUE(latch.wait());
  EXPECT_FALSE(overlap);
  EXPECT_GT(peak_readers.load(), 1);
  auto size = runtime.block_on([](auto& lock) -> rt::Task<std::size_t> {
    auto g = co_await lock.read();
    co_return g->size();
  }(lock));
  EXPECT_EQ(size, 3u);
}

TEST(Runtime, MutexLetsOneTaskAtATime) {
  rt::Runtime runtime({.workers = 4, .blocking_threads = 2});
  rt::Mutex<int> counter(0);
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  Latch latch(20);
  for (int i = 0; i < 20; ++i) {
    runtime.spawn([](auto& counter, auto& inside, auto& overlap, auto& latch) -> rt::Task<void> {
      auto g = co_await counter.lock();
      if (++inside > 1) overlap = true;
      // The guard is held across this wait, which gives the other tasks a chance to enter if the
      // lock let them.
      co_await rt::sleep_for(1ms);
      // The int is not atomic; only the lock keeps these additions from being lost, and the total
      // of 20 shows that none was.
      ++*g;
      --inside;
      latch.done();
    }(counter, inside, overlap, latch));
  }
  ASSERT_TRUE(latch.wait());
  EXPECT_FALSE(overlap);
  EXPECT_EQ(runtime.block_on([](auto& c) -> rt::Task<int> { co_return *(co_await c.lock()); }(counter)), 20);
}

TEST(Runtime, QueueDeliversEverythingInOrderAndHoldsBackAFastSender) {
  rt::Runtime runtime({.workers = 4, .blocking_threads = 2});
  auto queue = std::make_shared<rt::Queue<int>>(4);
  std::vector<int> got;  // written by the forwarder only, read after it is done
  std::atomic<int> delivered{0};
  std::atomic<std::size_t> peak{0};
  Latch forwarded(1);
  rt::spawn_forwarder<int>(runtime.executor(), queue, [&](int v) {
    std::this_thread::sleep_for(200us);  // a slow front-end
    got.push_back(v);
    ++delivered;
    // A plain check and store is enough, since only the forwarder writes peak.
    if (queue->size() > peak) peak = queue->size();
    if (v == 99) forwarded.done();
  });
  // Gives the number delivered when the last send was accepted, or -1 if the queue refused an
  // item, which fails the check below.
  int delivered_when_sent = runtime.block_on([](auto queue, auto& delivered) -> rt::Task<int> {
    for (int i = 0; i < 100; ++i) {
      bool accepted = co_await queue->send(i);
      if (!accepted) co_return -1;
    }
    // Closing right after the last send must not lose the items still queued: the forwarder has
    // yet to deliver up to 99.
    queue->close();
    co_return delivered.load();
  }(queue, delivered));
  // The sender could run ahead only by the queue's capacity and the item in the sink.
  EXPECT_GE(delivered_when_sent, 100 - 4 - 1);
  ASSERT_TRUE(forwarded.wait());
  ASSERT_EQ(got.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(got[i], i);
  EXPECT_LE(peak.load(), 4u);
}

TEST(Runtime, ClosedQueueDrainsThenEndsAndRefusesNewItems) {
  rt::Runtime runtime({.workers = 2, .blocking_threads = 2});
  auto queue = std::make_shared<rt::Queue<std::string>>(8);
  // One task both sends and receives, which works because the two items fit into the 8 places and
  // no send has to wait.
  auto result = runtime.block_on([](auto queue) -> rt::Task<std::vector<std::string>> {
    co_await queue->send("a");
    co_await queue->send("b");
    queue->close();
    std::vector<std::string> out;
    // There is still room for six items, so the refusal comes from the close alone.
    out.push_back(co_await queue->send("late") ? "accepted" : "refused");
    while (auto item = co_await queue->receive()) out.push_back(*item);
    // Receiving again after the end gives nothing at once instead of waiting.
    auto again = co_await queue->receive();
    out.push_back(again ? "more" : "end");
    co_return out;
  }(queue));
  EXPECT_EQ(result, (std::vector<std::string>{"refused", "a", "b", "end"}));
}

TEST(Runtime, FileJobsGiveTheSystemsReason) {
  rt::Runtime runtime({.workers = 2, .blocking_threads = 2});
  // The process id keeps runs side by side apart, and the removal clears what an earlier run with
  // the same id may have left.
  auto dir = std::filesystem::temp_directory_path() / ("orvikan-fs-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  // Turns a job's outcome into text: "ok", or the message of the error it threw.
  auto text_of = [&](rt::Task<void> job) -> std::string {
    try {
      runtime.block_on(std::move(job));
      return "ok";
    } catch (const orv::Error& e) {
      return e.what();
    }
  };
  EXPECT_EQ(text_of(rt::create_dir_all(dir / "a" / "b")), "ok");
  EXPECT_EQ(text_of(rt::write_file(dir / "a" / "f.txt", "data")), "ok");
  EXPECT_EQ(text_of(rt::copy_file(dir / "a" / "f.txt", dir / "a" / "b" / "g.txt")), "ok");
  EXPECT_EQ(orv::fs::read_file(dir / "a" / "b" / "g.txt"), "data");
  EXPECT_EQ(text_of(rt::remove_file(dir / "a" / "f.txt")), "ok");
  EXPECT_EQ(text_of(rt::remove_file(dir / "a" / "f.txt")), "No such file or directory (os error 2)");
  EXPECT_EQ(text_of(rt::copy_file(dir / "missing", dir / "a" / "h.txt")),
            "No such file or directory (os error 2)");
  // A copy that fails because its source is missing must not leave an empty target behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "a" / "h.txt"));
  // g.txt is a regular file, so no directory can be made below it; the reason is then 20, not the
  // 2 of a missing path.
  EXPECT_EQ(text_of(rt::create_dir_all(dir / "a" / "b" / "g.txt" / "c")), "Not a directory (os error 20)");
  std::filesystem::remove_all(dir);
}
