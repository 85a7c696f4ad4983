#pragma once
// A steady clock that moves only when the test moves it, for the catalogue caches:
//
//   FakeClock clock;
//   options.state.cache_clock = clock.source();
//   clock.advance(std::chrono::minutes(31));

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace orv::test {

class FakeClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  std::function<TimePoint()> source() const {
    return [now = now_] { return now->load(); };
  }
  TimePoint now() const { return now_->load(); }
  void advance(std::chrono::steady_clock::duration by) { now_->store(now_->load() + by); }

 private:
  std::shared_ptr<std::atomic<TimePoint>> now_ =
      std::make_shared<std::atomic<TimePoint>>(TimePoint(std::chrono::hours(1000)));
};

}  // namespace orv::test
