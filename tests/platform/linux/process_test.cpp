/*
 * Runs real /bin/sh children and checks how they are started, read, waited for and killed. Most
 * cases build a script with shell(), spawn it, drain its output with lines() or capture_output(),
 * and then look at the exit status. The scripts print what they see from inside, such as
 * arguments, folder and environment, so the checks cover what reached the child. Cases about
 * killing use sleeps of 30 seconds, far longer than the test should take, so a child that ends
 * early was ended by the code under test.
 */
#include "platform/process.hpp"

#include "support/error_of.hpp"
#include "support/temp_dir.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace orv::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The argument after the script becomes $0, so the caller's args start at $1 and a plain "for a"
// loop in the script visits exactly those.
ProcessOptions shell(std::string script, std::vector<std::string> args = {}) {
  ProcessOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", std::move(script), "sh"};
  options.args.insert(options.args.end(), args.begin(), args.end());
  return options;
}

// Ends when read_line returns no value, at the end of the stream. A blank line is a value holding
// an empty string, so it does not stop the loop.
std::vector<std::string> lines(ChildProcess& child, Stream s, std::size_t max_line = ChildProcess::default_max_line) {
  std::vector<std::string> out;
  while (auto line = child.read_line(s, max_line)) out.push_back(*line);
  return out;
}

// A process that has been reaped (by anyone) no longer answers signal 0.
bool gone(int pid) {
  // 400 rounds with 5 ms pauses wait about two seconds for the process to disappear.
  for (int i = 0; i < 400; ++i) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    // A child of init that init has not reaped yet counts as gone once it is a zombie.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    // The stat file starts with the pid, the name in parentheses and the state. Splitting at
    // blanks fits names without spaces, such as (sleep).
    std::string pid_text, name, state;
    if (stat >> pid_text >> name >> state && state == "Z") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(ChildProcess, ArgumentsReachTheProgramAsGivenWithoutAShell) {
  test::TempDir dir;
  // If a shell evaluated the second argument, touch would create this file; its absence at the end
  // proves the text was passed on literally.
  const std::string planted = (dir / "planted").string();
  auto child = ChildProcess::spawn(
      shell(R"(for a; do printf '%s\n' "$a"; done)", {"two words", "$(touch " + planted + ")", "; echo no", "'\"", ""}));
  EXPECT_THAT(lines(child, Stream::out), ElementsAre("two words", "$(touch " + planted + ")", "; echo no", "'\"", ""));
  EXPECT_TRUE(child.wait().success());
  EXPECT_FALSE(std::filesystem::exists(planted));
}

TEST(ChildProcess, StandardInputIsEmptyAndNoOtherDescriptorIsInherited) {
  // Opened without close-on-exec, as a library might.
  int leaked = ::open("/dev/null", O_RDONLY);
  // Numbers 0 to 2 are the standard streams, which the child has anyway, so only a higher one can
  // show a leak.
  ASSERT_GE(leaked, 3);
  // cat returns at once only if standard input is already at its end; otherwise the echo after it
  // would not be reached.
  auto child = ChildProcess::spawn(shell(
      "cat; echo stdin-ended; if [ -e /proc/self/fd/" + std::to_string(leaked) + " ]; then echo open; else echo closed; fi"));
  EXPECT_THAT(lines(child, Stream::out), ElementsAre("stdin-ended", "closed"));
  child.wait();
  ::close(leaked);
}

TEST(ChildProcess, ReadsBothStreamsLineByLine) {
  auto child = ChildProcess::spawn(shell(
      R"(printf 'one\r\ntwo\n\nlast without end'; printf 'err 1\nerr 2\n' >&2; printf '%05000d\n' 0 >&2)"));
  std::vector<std::string> err;
  // Standard error is drained on a second thread, because a child blocked on one full pipe could
  // not finish the other. err may be read only after the join.
  std::thread reader([&] { err = lines(child, Stream::err, 2048); });
  EXPECT_THAT(lines(child, Stream::out), ElementsAre("one", "two", "", "last without end"));
  reader.join();
  // A long line comes in pieces of the limit.
  ASSERT_EQ(err.size(), 5u);
  EXPECT_EQ(err[0], "err 1");
  EXPECT_EQ(err[1], "err 2");
  EXPECT_EQ(err[2].size(), 2048u);
  EXPECT_EQ(err[3].size(), 2048u);
  // The 5000 digits arrive as 2048, 2048 and 904 characters.
  EXPECT_EQ(err[4].size(), 5000u - 4096u);
  EXPECT_FALSE(child.read_line(Stream::out));
}

TEST(ChildProcess, WorkingFolderAndEnvironment) {
  test::TempDir dir;
  // HOME is not in options.env, so printing it shows that the given variables are added to the
  // inherited environment and do not replace it.
  ProcessOptions options = shell(R"(pwd; printf '%s\n' "$ORV_PROCESS_TEST" "$HOME")");
  options.working_dir = dir.path();
  options.env = {{"ORV_PROCESS_TEST", "set by the test"}};
  auto child = ChildProcess::spawn(options);
  const char* home = std::getenv("HOME");
  EXPECT_THAT(lines(child, Stream::out),
              ElementsAre(std::filesystem::canonical(dir.path()).string(), "set by the test", home ? home : ""));
  child.wait();
}

// Both failures must surface as an exception from spawn itself, not as an exit code seen later by
// wait.
TEST(ChildProcess, StartFailuresCarryTheSystemsReason) {
  ProcessOptions missing;
  missing.program = "/nonexistent/java";
  EXPECT_EQ(test::error_of([&] { ChildProcess::spawn(missing); }), "No such file or directory (os error 2)");

  ProcessOptions bad_dir = shell("true");
  bad_dir.working_dir = "/nonexistent/folder";
  EXPECT_EQ(test::error_of([&] { ChildProcess::spawn(bad_dir); }), "No such file or directory (os error 2)");
}

TEST(ChildProcess, ExitCodesSignalsAndKill) {
  auto exits = ChildProcess::spawn(shell("exit 3"));
  EXPECT_EQ(exits.wait(), (ExitStatus{3, std::nullopt}));
  EXPECT_EQ(exits.wait(), (ExitStatus{3, std::nullopt}));  // the same status again
  exits.kill();                                           // reaped: nothing is signalled

  // exec replaces the shell with sleep, so the signal and the status belong to the spawned id
  // itself.
  auto sleeper = ChildProcess::spawn(shell("exec sleep 30"));
  EXPECT_FALSE(sleeper.try_wait());
  sleeper.kill();
  EXPECT_EQ(sleeper.wait(), (ExitStatus{std::nullopt, SIGKILL}));
}

TEST(ChildProcess, KillStopsWhatTheChildStarted) {
  auto child = ChildProcess::spawn(shell("sleep 30 & echo $!; wait"));
  // Reads a single line, since the background sleep also holds standard output open and reading to
  // the end would wait for it.
  auto grandchild = child.read_line(Stream::out);
  ASSERT_TRUE(grandchild);
  child.kill();
  child.wait();
  // The sleep is not a direct child of this process, so waitpid cannot report on it and gone() has
  // to poll.
  EXPECT_TRUE(gone(std::stoi(*grandchild)));
}

TEST(ChildProcess, EachChildIsReapedByItsOwnId) {
  auto first = ChildProcess::spawn(shell("exit 1"));
  auto second = ChildProcess::spawn(shell("exit 2"));
  // The second has ended (seen without reaping it); waiting for the first must not take
  // its status.
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(second.pid()), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(first.wait().code, 1);
  EXPECT_EQ(second.wait().code, 2);
}

TEST(ChildProcess, AHandleLetGoKillsAndReapsItsChild) {
  int pid = 0;
  {
    auto child = ChildProcess::spawn(shell("exec sleep 30"));
    pid = child.pid();
  }
  // Reaped by the handle: the id is no longer a child of this process.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(CaptureOutput, ReadsBothStreamsWithoutBlockingOnEither) {
  // A megabyte on standard error before a line on standard output.
  auto child = ChildProcess::spawn(shell("head -c 1048576 /dev/zero >&2; echo done; exit 4"));
  // The limit of 2 << 20 is 2097152 bytes, twice what the script writes, so nothing is cut.
  auto out = capture_output(child, std::chrono::steady_clock::now() + std::chrono::seconds(30), 2 << 20);
  EXPECT_FALSE(out.timed_out);
  EXPECT_EQ(out.out, "done\n");
  EXPECT_EQ(out.err.size(), 1048576u);
  EXPECT_EQ(out.status.code, 4);
}

TEST(CaptureOutput, KeepsAtMostTheLimitAndKillsAtTheDeadline) {
  auto chatty = ChildProcess::spawn(shell("head -c 100000 /dev/zero"));
  auto out = capture_output(chatty, std::chrono::steady_clock::now() + std::chrono::seconds(30), 1000);
  EXPECT_EQ(out.out.size(), 1000u);
  EXPECT_TRUE(out.truncated);
  // head can only succeed if the other 99000 bytes were read as well; dropping them must not stop
  // the child.
  EXPECT_TRUE(out.status.success());

  // Streams closed but the child lives on: the deadline still ends it.
  for (std::string script : {"exec sleep 30", "exec >&- 2>&-; exec sleep 30"}) {
    // The second script closes both streams at once, so the end of output must not be mistaken for
    // the end of the child.
    auto stuck = ChildProcess::spawn(shell(script));
    auto late = capture_output(stuck, std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
    EXPECT_TRUE(late.timed_out) << script;
    EXPECT_EQ(late.status.signal, SIGKILL) << script;
  }
}

}  // namespace
}  // namespace orv::platform
