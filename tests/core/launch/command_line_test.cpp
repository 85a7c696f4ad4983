/*
 * Checks the argument list that build_command_line makes from a version file, settings, account,
 * paths and platform. The helpers give the tests the same fixed inputs, so a test changes just the
 * part it is about. One test compares whole command lines with stored text files; the others look
 * at single flags, the class path, a refused library path and the masking of the token for the
 * log.
 */
#include "core/launch/command_line.hpp"

#include "core/launch/logging.hpp"
#include "core/version/version_io.hpp"
#include "support/error_of.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace orv::core::launch {
namespace {

namespace stdfs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const platform::OsInfo kLinux{"linux", "x86_64", "64"};

// The tests search the finished arguments for these very values, and the stored command lines hold
// them too, so a change here means changing both.
LaunchAccount account() { return {"Player", "0123456789abcdef0123456789abcdef", "ACCESS.TOKEN", "2535405290000000"}; }

LaunchPaths paths(stdfs::path game_assets = {}) {
  return {"/data", "/data/instances/Test", "/data/instances/Test/natives", std::move(game_assets), {}};
}

// The second JVM argument holds a placeholder, so the stored lines also pin what becomes of one in
// a user's own argument.
LaunchSettings settings() {
  LaunchSettings s;
  s.min_memory_mb = 1024;
  s.max_memory_mb = 4096;
  s.extra_jvm_args = {"-XX:+UseG1GC", "-Dtest=${auth_access_token}"};
  s.extra_game_args = {"--extra", "game arg"};
  s.client_id = "client-id";
  s.launcher_version = "1.2.3";
  return s;
}

version::VersionJson real_version(const std::string& id) {
  return version::parse_version_json(test::test_data("mojang/versions/" + id + ".json"));
}

// The expected command line: one argument per line; a line starting with "+" goes on
// the argument before it after a ":" (the class path, one jar per line).
std::vector<std::string> expected_lines(const std::string& name) {
  std::istringstream in(test::test_data("launch/command_lines/" + name + ".txt"));
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    // The lines "-cp", "/a.jar", "+/b.jar" give two arguments, "-cp" and "/a.jar:/b.jar". The
    // first line of a file must not start with "+", as there is no argument yet to go on.
    if (line.starts_with("+"))
      out.back() += ":" + line.substr(1);
    else
      out.push_back(line);
  }
  return out;
}

TEST(CommandLine, RealVersionFilesGiveTheExpectedLines) {
  struct Case {
    std::string id;
    stdfs::path game_assets;  // as prepare_game_assets answers for the version's index
    bool resolution = false;
  };
  const std::vector<Case> cases = {
      {"1.21.11", {}, true},
      {"1.20.1"},
      {"1.12.2"},
      {"1.7.10"},
      {"1.6.4", "/data/assets/virtual/legacy"},
      {"1.5.2", "/data/instances/Test/resources"},
  };
  for (const auto& c : cases) {
    // The logging configuration is read from the version file on disk.
    test::TempDir data;
    // read_client_logging looks for versions/<id>/<id>.json under the folder it is given, so the
    // copy needs this layout.
    data.write("versions/" + c.id + "/" + c.id + ".json", test::test_data("mojang/versions/" + c.id + ".json"));
    LaunchSettings s = settings();
    // The argument is built on "/data" and not on the temporary folder, whose name would not match
    // the stored text. A version without a logging entry leaves s.logging unset.
    if (auto logging = read_client_logging(data.path(), c.id)) s.logging = logging_argument("/data", *logging);
    if (c.resolution) {
      s.resolution_width = 1280;
      s.resolution_height = 720;
    }
    const auto args = build_command_line(real_version(c.id), s, account(), paths(c.game_assets), kLinux);
    const auto expected = expected_lines(c.id);
    EXPECT_EQ(args, expected) << c.id;
    // Reports just the first argument that differs, since one missing argument shifts all that
    // follow. The loop stops at the shorter list; when one list is merely longer, the EXPECT_EQ
    // above is what fails.
    for (std::size_t i = 0; i < std::min(args.size(), expected.size()); ++i)
      if (args[i] != expected[i]) {
        ADD_FAILURE() << c.id << ": argument " << i << " is\n  " << args[i] << "\nnot\n  " << expected[i];
        break;
      }
  }
}

// One half of a size is no size: both flags are left out, and no unfilled resolution placeholder
// may reach the game. A width of 0 counts as not set, as the pair {0, 720} shows.
TEST(CommandLine, TheWindowSizeNeedsBothWidthAndHeight) {
  const auto version = real_version("1.21.11");
  auto with_size = [&](std::optional<std::int64_t> w, std::optional<std::int64_t> h) {
    LaunchSettings s = settings();
    s.resolution_width = w;
    s.resolution_height = h;
    return build_command_line(version, s, account(), paths(), kLinux);
  };
  EXPECT_THAT(with_size(1280, 720), Contains("--width"));
  for (auto [w, h] : std::vector<std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>>{
           {1280, std::nullopt}, {std::nullopt, 720}, {std::nullopt, std::nullopt}, {0, 720}}) {
    const auto args = with_size(w, h);
    EXPECT_THAT(args, Not(Contains("--width")));
    EXPECT_THAT(args, Not(Contains(HasSubstr("${resolution"))));
  }
}

TEST(CommandLine, MemoryFlagsFollowTheSettings) {
  const auto version = real_version("1.20.1");
  // Starts from default settings, so the flags found follow from the two numbers alone. The prefix
  // "-Xm" catches both -Xms and -Xmx and keeps their order.
  auto memory = [&](std::int64_t min, std::int64_t max) {
    LaunchSettings s;
    s.min_memory_mb = min;
    s.max_memory_mb = max;
    std::vector<std::string> flags;
    for (const auto& a : build_command_line(version, s, account(), paths(), kLinux))
      if (a.starts_with("-Xm")) flags.push_back(a);
    return flags;
  };
  EXPECT_THAT(memory(512, 2048), ElementsAre("-Xms512M", "-Xmx2048M"));
  EXPECT_THAT(memory(4096, 2048), ElementsAre("-Xms2048M", "-Xmx2048M"));  // never above the maximum
  // A minimum of 0 drops -Xms and keeps -Xmx; a negative value drops its flag too, so -1 and -1
  // leave neither.
  EXPECT_THAT(memory(0, 2048), ElementsAre("-Xmx2048M"));
  EXPECT_THAT(memory(-1, -1), ElementsAre());
}

TEST(CommandLine, FilledValuesAreNeverReadForPlaceholdersAgain) {
  LaunchAccount sneaky = account();
  // A player name that looks like a placeholder has to arrive as the plain text it is. Were filled
  // values scanned again, the name would turn into the token, and the count of arguments equal to
  // the token would be 2 and not 1.
  sneaky.name = "${auth_access_token}";
  const auto args = build_command_line(real_version("1.20.1"), settings(), sneaky, paths(), kLinux);
  EXPECT_THAT(args, Contains("${auth_access_token}"));
  EXPECT_EQ(std::count(args.begin(), args.end(), "ACCESS.TOKEN"), 1);
}

TEST(CommandLine, OnWindowsTheClassPathTakesSemicolonsAndItsOwnRules) {
  const auto args = build_command_line(real_version("1.21.11"), settings(), account(), paths(), platform::windows_x64());
  auto cp = std::find(args.begin(), args.end(), "-cp");
  // Has to stop the test when "-cp" is absent, because the next lines read the argument after it.
  ASSERT_NE(cp, args.end());
  EXPECT_THAT(*(cp + 1), HasSubstr("lwjgl-3.3.3-natives-windows.jar;"));
  EXPECT_THAT(*(cp + 1), Not(HasSubstr("natives-linux")));
  // The version file gives this argument by a rule for Windows, so it shows that the rules were
  // judged for the platform passed in and not for the machine running the test.
  EXPECT_THAT(args, Contains(HasSubstr("-XX:HeapDumpPath=")));
}

TEST(CommandLine, ABadLibraryPathIsRefused) {
  auto version = real_version("1.20.1");
  // Takes a library without rules, which applies on every platform. One with rules might be
  // skipped for Linux, and its path would then never be looked at.
  auto lib = std::find_if(version.libraries.begin(), version.libraries.end(), [](const auto& l) { return !l.rules; });
  lib->downloads->artifact->path = "../../outside.jar";
  EXPECT_THAT(test::error_of([&] { build_command_line(version, settings(), account(), paths(), kLinux); }),
              HasSubstr("../../outside.jar"));
}

TEST(CommandLine, LogLinesNeverShowTheToken) {
  const auto args = build_command_line(real_version("1.5.2"), settings(), account(), paths(), kLinux);
  // 1.5.2 passes the session text, which holds the token.
  ASSERT_THAT(args, Contains("token:ACCESS.TOKEN:0123456789abcdef0123456789abcdef"));
  const std::string line = command_line_for_log("/data/java/jdk8u312-b07-jre/bin/java", args, account());
  EXPECT_THAT(line, Not(HasSubstr("ACCESS.TOKEN")));
  // Only the token is masked; the player name and id around it stay readable.
  EXPECT_THAT(line, HasSubstr("Player token:********:0123456789abcdef0123456789abcdef --gameDir"));
  EXPECT_THAT(line, StartsWith("/data/java/jdk8u312-b07-jre/bin/java -Djava.library.path="));

  // Each occurrence becomes eight stars, so two tokens side by side give sixteen.
  EXPECT_EQ(mask_secrets("a ACCESS.TOKEN b ACCESS.TOKENACCESS.TOKEN", account()), "a ******** b ****************");
  LaunchAccount no_token = account();
  // An empty token would match at every position of the text, so it must mask nothing.
  no_token.access_token.clear();
  EXPECT_EQ(mask_secrets("nothing to hide", no_token), "nothing to hide");
}

}  // namespace
}  // namespace orv::core::launch
