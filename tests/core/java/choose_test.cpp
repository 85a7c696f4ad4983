/*
 * Checks which Java program a game is started with. The version file gives the major version
 * needed, and choose_java then picks from the scanned runtimes or takes the player's own path. The
 * fixture writes small scripts in place of java, because the chosen program has to exist on disk
 * to be accepted.
 */
#include "core/java/choose.hpp"

#include "core/version/version_io.hpp"
#include "support/error_of.hpp"
#include "support/java_runtime.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace orv::core::java {
namespace {

namespace stdfs = std::filesystem;
using records::JavaInstall;

TEST(RequiredJavaMajor, ComesFromTheVersionFileAndIs8WithoutOne) {
  for (const auto& [id, major] : std::vector<std::pair<std::string, std::uint32_t>>{
           {"1.21.11", 21}, {"1.20.1", 17}, {"1.12.2", 8}, {"1.6.4", 8}, {"26.3-snapshot-9", 25}}) {
    auto version = version::parse_version_json(test::test_data("mojang/versions/" + id + ".json"));
    EXPECT_EQ(required_java_major(version), major) << id;
  }
}

class ChooseJava : public ::testing::Test {
 protected:
  // A runtime of `major` whose java program exists, named by `tag`.
  JavaInstall runtime(std::uint32_t major, const std::string& tag) {
    // The script is never run here. It only has to be an executable file, since choose_java checks
    // the program it is about to return.
    auto program = test::write_script(dir_ / tag / "bin/java", "exit 0");
    return {program.string(), major, "Eclipse Adoptium", "x64"};
  }
  // Takes the first path component below the temporary folder: j17/bin/java gives j17, the tag
  // passed to runtime().
  std::string tag_of(const stdfs::path& program) const {
    return program.lexically_relative(dir_.path()).begin()->string();
  }
  test::TempDir dir_;
};

TEST_F(ChooseJava, PicksTheMajorTheGameNeeds) {
  const JavaInstall j8 = runtime(8, "j8"), j17 = runtime(17, "j17"), j17b = runtime(17, "j17b"),
                    j21 = runtime(21, "j21"), j25 = runtime(25, "j25");
  struct Case {
    std::vector<JavaInstall> installs;
    std::uint32_t required;
    std::string chosen;  // a tag, or the error text
  };
  // Java 8 is matched exactly, so 17 and 21 do not serve a game that needs 8. For a higher
  // requirement an exact match wins wherever it stands in the list, and otherwise the lowest newer
  // major does: with 8, 25 and 21 installed, a need for 17 gives 21. An older major is not
  // accepted.
  const std::vector<Case> cases = {
      {{j17, j8}, 8, "j8"},
      {{j17, j21}, 8, java8_required_text()},
      {{}, 8, java8_required_text()},
      {{j21, j17}, 17, "j17"},
      {{j17, j17b}, 17, "j17"},  // the first of equals
      {{j8, j25, j21}, 17, "j21"},  // the lowest newer one
      {{j8}, 17, no_java_text(17)},
      {{j8, j17}, 21, no_java_text(21)},
      {{j25}, 21, "j25"},
  };
  for (const auto& c : cases) {
    std::string got;
    // Success and refusal end up in the same string, so one table column can hold either a tag or
    // an error text.
    try {
      got = tag_of(choose_java(c.installs, c.required));
    } catch (const std::exception& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.chosen) << "required " << c.required << ", " << c.installs.size() << " runtime(s)";
  }
  EXPECT_EQ(no_java_text(17), "No Java >= 17 found. Please download a suitable Java version via Manage Java.");
  EXPECT_EQ(java8_required_text(),
            "Java 8 is required for this Minecraft version. Please download Java 8 via Manage Java.");
}

TEST_F(ChooseJava, AnOverrideWinsButMustBeAnExecutableFile) {
  const JavaInstall j17 = runtime(17, "j17");
  const auto own = test::write_script(dir_ / "own/bin/java", "exit 0");
  // The player's path is taken without looking at the runtimes or the required major: it works
  // with an empty list, and also when 8 is needed and only 17 is installed.
  EXPECT_EQ(choose_java({}, 21, own.string()), own);
  EXPECT_EQ(choose_java({j17}, 8, own.string()), own);
  EXPECT_EQ(tag_of(choose_java({j17}, 17, std::string())), "j17");  // empty: chosen as without one

  const auto missing = (dir_ / "gone/java").string();
  EXPECT_EQ(test::error_of([&] { choose_java({j17}, 17, missing); }), "Java executable not found: " + missing);
  // A folder exists and usually has its execute bits set, so existence and permission alone would
  // let it through. It gets a message of its own, different from that of a missing file.
  const auto folder = (dir_ / "own/bin").string();
  EXPECT_EQ(test::error_of([&] { choose_java({j17}, 17, folder); }), "Java path is not an executable file: " + folder);

  // A runtime whose program went away since the scan is refused the same way.
  stdfs::remove(j17.path);
  EXPECT_EQ(test::error_of([&] { choose_java({j17}, 17); }), "Java executable not found: " + j17.path);
}

}  // namespace
}  // namespace orv::core::java
