/*
 * Checks that parse_semver accepts only complete semantic versions and that the parsed values
 * compare by the standard's precedence.
 */
#include "core/update/semver.hpp"

#include <gtest/gtest.h>

namespace orv::core::update {
namespace {

SemVer v(const char* text) {
  // A text that does not parse fails the expectation and yields a default SemVer, so the test goes
  // on without reading an empty optional.
  auto parsed = parse_semver(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(SemVer{});
}

TEST(SemVer, PrecedenceFollowsTheStandard) {
  // Each is lower than the next (the order of semver.org's example, and numbers that
  // compare differently as text).
  const char* ascending[] = {"0.0.2",         "0.0.3-alpha",   "0.0.3-alpha.1", "0.0.3-alpha.beta",
                             "0.0.3-beta",    "0.0.3-beta.2",  "0.0.3-beta.11", "0.0.3-rc.1",
                             "0.0.3",         "0.0.4",         "0.1.0",         "0.10.0",
                             "1.0.0",         "2.0.0",         "10.0.0"};
  // Compares neighbours only, 14 pairs for 15 versions. beta.2 comes before beta.11 because
  // numeric parts compare as numbers.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i)
    EXPECT_LT(v(ascending[i]), v(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
  EXPECT_EQ(v("0.0.3+build.7"), v("0.0.3"));  // build metadata takes no part
  // Equality leaves out `build`, although parsing keeps it, so equal versions may still differ in
  // that field.
  EXPECT_EQ(v("0.0.3-rc.1+a"), v("0.0.3-rc.1+b"));
}

TEST(SemVer, OnlyTheExactFormIsRead) {
  // The last entry has twenty digits, more than a 64-bit number can hold; it is refused rather
  // than wrapped round.
  for (const char* bad : {"", "0.0", "0.0.3.1", "v0.0.3", " 0.0.3", "0.0.3 ", "00.0.3", "0.01.3", "0.0.3-",
                          "0.0.3-01", "0.0.3-a..b", "0.0.3+", "0.0.3+a_b", "0.0.x", "-1.0.0",
                          "99999999999999999999.0.0"})
    EXPECT_EQ(parse_semver(bad), std::nullopt) << bad;
  // A lone 0 is a valid pre-release part, unlike 01, and the hyphen inside x-y does not split it.
  auto parsed = parse_semver("1.2.3-rc.0.x-y+sha.5114f85");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->major, 1u);
  EXPECT_EQ(parsed->minor, 2u);
  EXPECT_EQ(parsed->patch, 3u);
  EXPECT_EQ(parsed->pre, (std::vector<std::string>{"rc", "0", "x-y"}));
  EXPECT_EQ(parsed->build, "sha.5114f85");
}

}  // namespace
}  // namespace orv::core::update
