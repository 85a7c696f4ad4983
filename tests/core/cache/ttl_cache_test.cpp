#include "core/cache/ttl_cache.hpp"

#include "support/fake_clock.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orv::core::cache {
namespace {

using namespace std::chrono_literals;

TEST(TtlCache, TimeRunsFromTheStoreNotFromReads) {
  test::FakeClock clock;
  TtlCache<std::string> cache({.capacity = 10, .ttl = 24h}, clock.source());
  cache.put("p", "first");
  for (int hour = 1; hour < 24; ++hour) {
    clock.advance(1h);
    EXPECT_EQ(cache.get("p"), "first") << hour;
  }
  clock.advance(1h);  // 24 h after the store, however often it was read
  EXPECT_EQ(cache.get("p"), std::nullopt);

  // A second store starts the time again and replaces the value.
  cache.put("p", "second");
  clock.advance(23h);
  cache.put("p", "third");
  clock.advance(23h);
  EXPECT_EQ(cache.get("p"), "third");
  EXPECT_EQ(cache.size(), 1u);
}

TEST(TtlCache, AFullCacheDropsWhatWasStoredLongestAgo) {
  test::FakeClock clock;
  TtlCache<int> cache({.capacity = 3, .ttl = 30min}, clock.source());
  cache.put("a", 1);
  cache.put("b", 2);
  cache.put("c", 3);
  cache.put("a", 10);  // stored again: now the newest, and nothing had to go
  EXPECT_EQ(cache.size(), 3u);
  cache.put("d", 4);
  EXPECT_EQ(cache.get("b"), std::nullopt);
  EXPECT_EQ(cache.get("a"), 10);
  EXPECT_EQ(cache.get("c"), 3);
  EXPECT_EQ(cache.get("d"), 4);

  // Expired entries leave before a live one has to.
  clock.advance(31min);
  cache.put("e", 5);
  EXPECT_EQ(cache.size(), 1u);

  TtlCache<int> none({.capacity = 0, .ttl = 30min}, clock.source());
  none.put("a", 1);
  EXPECT_EQ(none.get("a"), std::nullopt);
}

}  // namespace
}  // namespace orv::core::cache
