#include "base/time.hpp"

#include <gtest/gtest.h>

namespace orv::time {
namespace {

using namespace std::chrono;

const Timestamp kBase = Timestamp(sys_days{year{2025} / 6 / 1}) + 10h;

TEST(Rfc3339, WritesTheStoredForm) {
  EXPECT_EQ(format_rfc3339(kBase), "2025-06-01T10:00:00+00:00");
  EXPECT_EQ(format_rfc3339(kBase + 5ms), "2025-06-01T10:00:00.005+00:00");
  EXPECT_EQ(format_rfc3339(kBase + 120us), "2025-06-01T10:00:00.000120+00:00");
  EXPECT_EQ(format_rfc3339(kBase + 7ns), "2025-06-01T10:00:00.000000007+00:00");
}

TEST(Rfc3339, Reads) {
  struct Case {
    const char* text;
    std::optional<Timestamp> want;
  } cases[] = {
      {"2025-06-01T10:00:00+00:00", kBase},
      {"2025-06-01T10:00:00Z", kBase},
      {"2025-06-01t10:00:00z", kBase},
      {"2025-06-01T12:30:00+02:30", kBase},
      {"2025-06-01T07:00:00-03:00", kBase},
      {"2025-06-01T10:00:00.123+00:00", kBase + 123ms},
      {"2025-06-01T10:00:00.123456789123Z", kBase + 123456789ns},
      {"2024-02-29T00:00:00Z", Timestamp(sys_days{year{2024} / 2 / 29})},
      // Not readable: the caller treats these as expired.
      {"", std::nullopt},
      {"2025-06-01 10:00:00", std::nullopt},  // the created_at form
      {"2025-06-01T10:00:00", std::nullopt},
      {"2025-06-01T10:00:00.Z", std::nullopt},
      {"2025-02-29T10:00:00Z", std::nullopt},
      {"2025-06-01T24:00:00Z", std::nullopt},
      {"2025-06-01T10:00:60Z", std::nullopt},
      {"2025-06-01T10:00:00+0000", std::nullopt},
      {"2025-06-01T10:00:00Z ", std::nullopt},
      {"not a time", std::nullopt},
      {"2999-01-01T00:00:00Z", std::nullopt},
      {"2261-12-31T23:59:59Z", Timestamp(sys_days{year{2261} / 12 / 31}) + 86399s},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_rfc3339(c.text), c.want) << c.text;

  for (Timestamp t : {kBase, kBase + 1ms, kBase + 1us, kBase + 999999999ns})
    EXPECT_EQ(parse_rfc3339(format_rfc3339(t)), t);
}

}  // namespace
}  // namespace orv::time
