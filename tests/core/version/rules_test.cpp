/*
 * Checks how rule lists decide whether a library or a launch argument applies, and which native
 * classifier a system gets. The tables give rules as JSON text, parse them, and ask the same
 * question for Windows and Linux. Libraries and arguments share the rule format but not its
 * meaning: architecture counts for libraries and not for arguments, while features count for
 * arguments and not for libraries.
 */
#include "core/version/json/codecs.hpp"
#include "core/version/rules.hpp"

#include <gtest/gtest.h>

namespace orv::core::version {
namespace {

const platform::OsInfo kWindows = platform::windows_x64();
// The last field, "64", is what replaces ${arch}; "x86_64" is the value that library rules compare
// with.
const platform::OsInfo kLinux{"linux", "x86_64", "64"};

// Uses the same JSON reading as the program, so a table row is written just as a version file
// would hold it.
Rules rules(std::string_view text) { return records::json::parse_text<Rules>(text); }

// An empty list allows. Otherwise the start is "no" and the last rule that matches decides: allow
// then disallow gives no, disallow then allow gives yes. For Linux, allow followed by disallow for
// windows stays yes because the second rule does not match. System names are compared by case, and
// an empty os object matches each system.
TEST(LibraryAllowed, Table) {
  struct Case {
    const char* rules;
    bool windows;
    bool linux;
  } cases[] = {
      {"[]", true, true},
      {R"([{"action":"allow","os":{"name":"osx"}}])", false, false},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])", true, true},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"windows"}}])", false, true},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"linux"}}])", true, false},
      {R"([{"action":"disallow"},{"action":"allow"}])", true, true},
      {R"([{"action":"allow"},{"action":"disallow"}])", false, false},
      {R"([{"action":"allow","os":{"name":"Windows"}}])", false, false},
      {R"([{"action":"allow","os":{"name":"windows","version":"^10\\."}}])", true, false},
      {R"([{"action":"allow","os":{}}])", true, true},
      {R"([{"action":"allow","os":{"arch":"x86"}}])", false, false},
      {R"([{"action":"allow","os":{"name":"windows","arch":"x86_64"}}])", true, false},
      {R"([{"action":"allow","features":{"is_demo_user":true}}])", true, true},
  };
  for (const auto& c : cases) {
    auto list = rules(c.rules);
    EXPECT_EQ(library_allowed(list, kWindows), c.windows) << c.rules;
    EXPECT_EQ(library_allowed(list, kLinux), c.linux) << c.rules;
  }
  // No rules at all means the same as an empty list.
  EXPECT_TRUE(library_allowed(std::nullopt, kWindows));
}

// is_demo_user and is_quick_play_realms count as off whatever the flag says, and
// has_custom_resolution follows the flag. A feature the code does not know is passed over, so the
// rule still matches. An arch of x86 does not stop an argument on x86_64, unlike for a library.
TEST(ArgumentAllowed, Table) {
  struct Case {
    const char* rules;
    bool custom_resolution;
    bool windows;
    bool linux;
  } cases[] = {
      {"[]", false, true, true},
      {R"([{"action":"allow","os":{"name":"osx"}}])", false, false, false},
      {R"([{"action":"allow","os":{"name":"windows"}}])", false, true, false},
      {R"([{"action":"allow","os":{"name":"linux"}}])", false, false, true},
      {R"([{"action":"allow","os":{"arch":"x86"}}])", false, true, true},
      {R"([{"action":"allow","features":{"is_demo_user":true}}])", false, false, false},
      {R"([{"action":"allow","features":{"has_custom_resolution":true}}])", false, false, false},
      {R"([{"action":"allow","features":{"has_custom_resolution":true}}])", true, true, true},
      {R"([{"action":"allow","features":{}}])", false, true, true},
      {R"([{"action":"allow","features":{"is_some_new_feature":true}}])", false, true, true},
      {R"([{"action":"allow","features":{"is_quick_play_realms":true}}])", true, false, false},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"windows"}}])", false, false, true},
  };
  for (const auto& c : cases) {
    auto list = rules(c.rules);
    EXPECT_EQ(argument_allowed(list, c.custom_resolution, kWindows), c.windows) << c.rules;
    EXPECT_EQ(argument_allowed(list, c.custom_resolution, kLinux), c.linux) << c.rules;
  }
}

// Each ${arch} in the pattern is replaced, so a-${arch}-b-${arch} gives a-64-b-64. A system
// missing from the map, an empty map and no map all give no classifier.
TEST(NativesClassifier, Table) {
  using Map = std::optional<NativesMap>;
  struct Case {
    Map natives;
    std::optional<std::string> windows;
    std::optional<std::string> linux;
  } cases[] = {
      {NativesMap{{"windows", "natives-windows-${arch}"}}, "natives-windows-64", std::nullopt},
      {NativesMap{{"windows", "a-${arch}-b-${arch}"}}, "a-64-b-64", std::nullopt},
      {NativesMap{{"windows", "natives-windows"}, {"linux", "natives-linux"}}, "natives-windows", "natives-linux"},
      {NativesMap{{"osx", "natives-osx"}}, std::nullopt, std::nullopt},
      {NativesMap{}, std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(natives_classifier(c.natives, kWindows), c.windows);
    EXPECT_EQ(natives_classifier(c.natives, kLinux), c.linux);
  }
  // The number comes from the system passed in, so a 32-bit one gives n-32.
  EXPECT_EQ(natives_classifier(NativesMap{{"linux", "n-${arch}"}}, platform::OsInfo{"linux", "x86", "32"}), "n-32");
}

}  // namespace
}  // namespace orv::core::version
