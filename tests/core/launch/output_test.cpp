/*
 * Follows a game's output from the child process to the log file and to the sink that shows it.
 * Log names come from the start time, and creating a log takes the next free number when a name is
 * in use. Each stream is read line by line, cut at a length limit, repaired to valid UTF-8 and
 * stripped of the token before it goes to either place.
 */
#include "core/launch/output.hpp"

#include "base/fs.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

namespace orv::core::launch {
namespace {

namespace stdfs = std::filesystem;
using records::LogLine;
using records::LogSource;
using ::testing::ElementsAre;

// Fixes the day to 1 March 2025, which gives the tests' file names their date; just the time of
// day varies.
time::Timestamp at(int h, int m, int s, int ms = 0) {
  using namespace std::chrono;
  return sys_days{year{2025} / March / 1} + hours(h) + minutes(m) + seconds(s) + milliseconds(ms);
}

TEST(GameLog, NamesCarryTheStartTimeWithoutColons) {
  // Milliseconds are dropped and not rounded: 18:04:05.999 stays 18-04-05. A number given as
  // second argument goes at the end, as "-2".
  EXPECT_EQ(game_log_name(at(18, 4, 5, 999)), "2025-03-01_18-04-05.log");
  EXPECT_EQ(game_log_name(at(0, 0, 0), 2), "2025-03-01_00-00-00-2.log");
}

TEST(GameLog, ANameTakenOrPlantedIsNeverWrittenThrough) {
  test::TempDir dir;
  const stdfs::path logs = dir / "game/logs";
  // A link planted at the first name, pointing outside; the folder itself is made.
  stdfs::create_directories(logs);
  stdfs::create_symlink(dir / "outside.txt", logs / "2025-03-01_18-04-05.log");

  auto first = GameLog::create(logs, at(18, 4, 5));
  // Half a second later is still the same second, so the base name is the same. The link holds
  // that name and the first log holds "-2", which leaves "-3".
  auto second = GameLog::create(logs, at(18, 4, 5, 500));
  EXPECT_EQ(first->path(), logs / "2025-03-01_18-04-05-2.log");
  EXPECT_EQ(second->path(), logs / "2025-03-01_18-04-05-3.log");
  first->write(LogSource::stdout_stream, "one");
  first->write(LogSource::stderr_stream, "two");
  EXPECT_EQ(fs::read_file(first->path()), "[OUT] one\n[ERR] two\n");
  // The link's target was never made and the link is still there, so creating the log neither
  // followed nor replaced it.
  EXPECT_FALSE(stdfs::exists(dir / "outside.txt"));
  EXPECT_TRUE(stdfs::is_symlink(logs / "2025-03-01_18-04-05.log"));

  // A file where the logs folder belongs cannot hold a log.
  dir.write("blocked/logs", "a file");
  EXPECT_THROW(GameLog::create(dir / "blocked/logs", at(1, 2, 3)), Error);
}

TEST(GameOutput, ShownLinesAreValidUtf8WithTheTokenMasked) {
  const LaunchAccount account{"Steve", "0123", "SECRET-token", ""};
  // The literals are split before "e" because it is a hex digit and would be read as part of the
  // \x9F escape. A byte that fits no UTF-8 sequence, or a sequence cut short at the end, becomes
  // one U+FFFD, written EF BF BD.
  struct Case {
    std::string raw, shown;
  } cases[] = {
      {"plain", "plain"},
      {"Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
      {"cut \xC3", "cut \xEF\xBF\xBD"},
      {"(Session ID is token:SECRET-token:0123)", "(Session ID is token:********:0123)"},
      {"SECRET-tokenSECRET-token", "****************"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_line(c.raw, account), c.shown) << c.raw;
}

TEST(GameOutput, BothStreamsGoToTheLogAndTheSinkLineByLine) {
  test::TempDir dir;
  const LaunchAccount account{"Steve", "0123", "SECRET-token", ""};
  // A line longer than the limit comes in pieces; "\r\n" ends a line as "\n" does.
  platform::ProcessOptions options;
  options.program = "/bin/sh";
  options.args = {"-c",
               "printf 'first\\r\\ntoken SECRET-token\\nbad \\377\\n'; head -c 70000 /dev/zero | tr '\\0' x; "
               "printf '\\nlast'; printf 'e1\\ne2\\n' >&2"};
  auto child = platform::ChildProcess::spawn(options);
  auto log = GameLog::create(dir / "logs", at(1, 2, 3));

  // The sink is called from two threads, one for each stream, so the vector needs a lock.
  std::mutex mu;
  std::vector<LogLine> seen;
  LineSink sink = [&](const LogLine& line) {
    std::lock_guard lock(mu);
    seen.push_back(line);
  };
  std::thread err([&] { read_game_stream(child, platform::Stream::err, *log, account, sink); });
  read_game_stream(child, platform::Stream::out, *log, account, sink);
  // After the join no thread calls the sink any more, so the code below reads seen without the
  // lock.
  err.join();
  EXPECT_TRUE(child.wait().success());

  std::vector<std::string> out_lines, err_lines;
  // The order between the two streams is not fixed, but it is within each one, so they are
  // compared apart.
  for (const auto& l : seen) (l.source == LogSource::stdout_stream ? out_lines : err_lines).push_back(l.line);
  // The 70000 characters come as one full piece and the remainder. This holds while kMaxLogLine is
  // at least 35000 and below 70000; a smaller limit would give more pieces.
  const std::string piece(kMaxLogLine, 'x'), rest(70000 - kMaxLogLine, 'x');
  EXPECT_THAT(out_lines, ElementsAre("first", "token ********", "bad \xEF\xBF\xBD", piece, rest, "last"));
  EXPECT_THAT(err_lines, ElementsAre("e1", "e2"));

  std::vector<std::string> file;
  std::ifstream in(log->path());
  for (std::string line; std::getline(in, line);) file.push_back(line);
  // Six lines from standard output and two from standard error. The checks below count lines and
  // ignore positions, since the streams may mix in the file.
  ASSERT_EQ(file.size(), 8u);
  EXPECT_EQ(std::count(file.begin(), file.end(), "[OUT] token ********"), 1);
  EXPECT_EQ(std::count(file.begin(), file.end(), "[ERR] e2"), 1);
  EXPECT_EQ(std::count(file.begin(), file.end(), "[OUT] " + piece), 1);
  EXPECT_EQ(fs::read_file(log->path()).find("SECRET"), std::string::npos);
}

}  // namespace
}  // namespace orv::core::launch
