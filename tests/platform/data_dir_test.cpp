/*
 * Checks how data_dir() picks its folder from the environment: XDG_DATA_HOME when it is absolute,
 * otherwise .local/share under HOME, with Orvikan as the last component either way.
 */
#include "platform/data_dir.hpp"

#include "base/error.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace orv::platform {
namespace {

// No value unsets the variable, which is a different input from the empty string that setenv
// stores.
void set(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

TEST(DataDir, XdgDataHomeWhenAbsoluteElseHome) {
  struct Case {
    std::optional<std::string> xdg, home;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"/xdg/data", "/home/u", "/xdg/data/Orvikan"},
      {"relative/data", "/home/u", "/home/u/.local/share/Orvikan"},
      {"", "/home/u", "/home/u/.local/share/Orvikan"},
      {std::nullopt, "/home/u", "/home/u/.local/share/Orvikan"},
  };
  for (const auto& c : cases) {
    set("XDG_DATA_HOME", c.xdg);
    set("HOME", c.home);
    EXPECT_EQ(data_dir(), std::filesystem::path(c.expected)) << c.xdg.value_or("<unset>");
  }
  // Without a usable HOME the account's own home folder is taken.
  set("XDG_DATA_HOME", std::nullopt);
  set("HOME", "not/absolute");
  // The account's home folder differs between machines, so only absoluteness and the last
  // component can be checked.
  auto dir = data_dir();
  EXPECT_TRUE(dir.is_absolute());
  EXPECT_EQ(dir.filename(), "Orvikan");
}

}  // namespace
}  // namespace orv::platform
