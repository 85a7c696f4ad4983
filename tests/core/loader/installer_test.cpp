#include "core/loader/installer.hpp"

#include "base/fs.hpp"
#include "core/runtime/runtime.hpp"
#include "support/error_of.hpp"
#include "support/java_runtime.hpp"
#include "support/loader_stand_ins.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace orv::core::loader {
namespace {

namespace stdfs = std::filesystem;

class InstallerRunTest : public test::DataDirTest {
 protected:
  void SetUp() override {
    auto jdk = test::system_jdk();
    ASSERT_TRUE(jdk) << "no JDK on this machine (scripts/install-deps.sh installs one)";
    java_ = *jdk / "bin/java";
  }

  // Writes the installer jar for `plan` outside the data directory.
  stdfs::path installer(const test::FakeInstallerPlan& plan) {
    // Each call writes to the same name, so a jar replaces the one before it. Use the path before
    // asking for the next.
    return scratch_.write("installer.jar", test::fake_installer_jar(plan));
  }

  std::string run(const stdfs::path& java, const stdfs::path& jar) {
    return test::error_of([&] {
      rt_.block_on(ensure_launcher_profiles(data_dir()));
      rt_.block_on(run_forge_installer(java, jar, data_dir()));
    });
  }

  std::size_t runs() const {
    std::error_code ec;
    if (!stdfs::exists(data_dir() / "installer-runs.txt", ec)) return 0;
    const std::string text = fs::read_file(data_dir() / "installer-runs.txt");
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }

  test::TempDir scratch_{"orvikan-installer"};
  stdfs::path java_;
  runtime::Runtime rt_{{.workers = 2, .blocking_threads = 8}};
};

TEST_F(InstallerRunTest, TheInstallerRunsHeadlessInTheDataDirectoryWithItsOutputLogged) {
  test::LogCapture logs;
  const auto jar = installer({.stdout_lines = {"Installing client", "Gr\u00fc\u00dfe"},
                              .stderr_lines = {"a warning"},
                              .files = {{"versions/neoforge-1/neoforge-1.json", "{}"}}});
  // The fake installer exits 2 when it is not headless, not run in the data directory
  // with --installClient <data dir>, or finds no launcher_profiles.json.
  EXPECT_EQ(run(java_, jar), "");
  EXPECT_EQ(runs(), 1u);
  EXPECT_EQ(fs::read_file(data_dir() / "versions/neoforge-1/neoforge-1.json"), "{}");
  EXPECT_EQ(fs::read_file(data_dir() / "launcher_profiles.json"), R"({"profiles":{},"settings":{},"version":3})");
  // The length pins the exact bytes: the compact JSON compared above is 41 characters, without a
  // line end.
  EXPECT_EQ(launcher_profiles_text.size(), 41u);
  // Standard output is logged at DEBUG and standard error at WARN, each line on its own with the
  // stream's name. The second line holds non-ASCII letters, which must come through unchanged.
  EXPECT_TRUE(logs.contains("DEBUG orvik_core::loader: [NeoForge installer stdout] Installing client"));
  EXPECT_TRUE(logs.contains("DEBUG orvik_core::loader: [NeoForge installer stdout] Gr\u00fc\u00dfe"));
  EXPECT_TRUE(logs.contains("WARN orvik_core::loader: [NeoForge installer stderr] a warning"));
}

TEST_F(InstallerRunTest, AFailedRunNamesItsExitCodeAndLastComplaint) {
  const std::string failed = "Launch error: Installer fehlgeschlagen: ";
  // Of several lines on standard error the last one is quoted, here the second. Standard output is
  // not quoted: the next run, which wrote only there, gives the bare exit code.
  EXPECT_EQ(run(java_, installer({.exit_code = 1, .stderr_lines = {"first", "Could not find the game jar"}})),
            failed + "exit code 1 \u2014 Could not find the game jar");
  EXPECT_EQ(run(java_, installer({.exit_code = 1, .stdout_lines = {"only here"}})), failed + "exit code 1");
  // A megabyte on standard error while standard output waits: both pipes are drained.
  EXPECT_EQ(run(java_, installer({.exit_code = 3, .stdout_lines = {"out"}, .stderr_lines = {"the end"},
                                  .stderr_bytes = 1 << 20})),
            failed + "exit code 3 \u2014 the end");

  struct Case {
    const char* script;
    std::string error;
  };
  const std::vector<Case> cases = {
      // Ended by a signal: its number, negated.
      {"echo crashing >&2\nkill -SEGV $$", failed + "exit code -11 \u2014 crashing"},
      // A line that is not UTF-8 is shown repaired, and the stream is read on.
      {"printf 'bad \\377 byte\\nlast \\377\\n' >&2\nexit 1", failed + "exit code 1 \u2014 last \ufffd"},
      {"printf 'no line end' >&2\nexit 255", failed + "exit code 255 \u2014 no line end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    // Each script is written to the same path and started as if it were Java, so it ignores the
    // arguments and the jar need not exist. SIGSEGV is signal 11, which gives the exit code -11 in
    // the first case.
    const auto script = test::write_script(scratch_ / "fake/bin/java", c.script);
    EXPECT_EQ(run(script, scratch_ / "unused.jar"), c.error);
  }
  // A program that cannot be started has its own text, with the system's error and no exit code.
  EXPECT_EQ(run(scratch_ / "missing/bin/java", scratch_ / "unused.jar"),
            "Launch error: Failed to start NeoForge installer: No such file or directory (os error 2)");
}

TEST_F(InstallerRunTest, LauncherProfilesAreMadeOnlyWhenAbsent) {
  const auto mode = stdfs::perms(0600);
  dir_.write("launcher_profiles.json", "not even JSON");
  stdfs::permissions(data_dir() / "launcher_profiles.json", mode);
  // The unchanged time shows that the file was not written again, which comparing the text alone
  // could miss. Its content is no JSON, so a file that is there is kept without being judged.
  const auto before = stdfs::last_write_time(data_dir() / "launcher_profiles.json");
  rt_.block_on(ensure_launcher_profiles(data_dir()));
  EXPECT_EQ(fs::read_file(data_dir() / "launcher_profiles.json"), "not even JSON");
  EXPECT_EQ(stdfs::last_write_time(data_dir() / "launcher_profiles.json"), before);

  // A link left at the name that leads nowhere is replaced, not written through.
  stdfs::remove(data_dir() / "launcher_profiles.json");
  stdfs::create_symlink(scratch_ / "elsewhere.json", data_dir() / "launcher_profiles.json");
  rt_.block_on(ensure_launcher_profiles(data_dir()));
  EXPECT_FALSE(stdfs::is_symlink(data_dir() / "launcher_profiles.json"));
  EXPECT_EQ(fs::read_file(data_dir() / "launcher_profiles.json"), launcher_profiles_text);
  // Had the new file been written through the link, it would have appeared at the link's target.
  EXPECT_FALSE(stdfs::exists(scratch_ / "elsewhere.json"));

  // A data directory that cannot hold it.
  const auto file = dir_.write("a-file", "");
  // A regular file stands where a directory is needed. Only the start of the text is compared,
  // since the rest is the system's own wording.
  EXPECT_EQ(test::error_of([&] { rt_.block_on(ensure_launcher_profiles(file)); }).rfind("IO error: ", 0), 0u);
}

}  // namespace
}  // namespace orv::core::loader
