/*
 * Checks has_jar_extension and parse_u64 against tables of names and texts.
 */
#include "core/mods/updates.hpp"

#include <gtest/gtest.h>

namespace orv::core::mods {
namespace {

// Letter case does not matter, but something must stand before the last dot: "..jar" passes and
// ".jar" does not.
TEST(ModUpdateRules, WhichNamesAreJars) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"sodium.jar", true},      {"A.JAR", true},          {"mod.Jar", true},    {"..jar", true},
      {"\xff\xfe.jar", true},    {".jar", false},          {"jar", false},       {"mod.jar.disabled", false},
      {"mod.", false},           {"mod.jarx", false},      {"mod.j\xff", false}, {"mod.zip", false},
  };
  for (const auto& [name, jar] : cases) EXPECT_EQ(has_jar_extension(name), jar) << name;
}

// One plus sign and leading zeros are accepted, a minus or a space is not. 18446744073709551616 is
// one above UINT64_MAX and gives nullopt instead of wrapping to 0.
TEST(ModUpdateRules, StoredIdsReadAsDecimalNumbers) {
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {"238222", 238222},
      {"+42", 42},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1.0", std::nullopt},
      {"++1", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parse_u64(text), value) << text;
}

}  // namespace
}  // namespace orv::core::mods
