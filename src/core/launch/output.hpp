#pragma once
// A running game's output: every line of both streams goes to the game's log file,
// <game dir>/logs/<start time>.log, after "[OUT] " or "[ERR] ", and to the launch's log
// channel as a LogLine. Nothing is buffered between the game and the channel: a reader
// that cannot hand a line on waits, the game's pipe fills and the game waits too, so a
// slow front-end holds the game back instead of growing memory, and no line is lost.

#include "base/time.hpp"
#include "core/launch/command_line.hpp"
#include "platform/process.hpp"
#include "records/results.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orv::core::launch {

// The longest piece of a line handed on at once; a longer line comes in pieces.
inline constexpr std::size_t kMaxLogLine = platform::ChildProcess::default_max_line;

// The file name of a game log started at `start`: its UTC time without ":" (which no
// Windows file name may hold), "2025-03-01_18-04-05.log", or with "-<n>" before ".log"
// for the n-th try.
std::string game_log_name(time::Timestamp start, int attempt = 1);

class GameLog {
 public:
  // A new file in `logs_dir` (made when missing) named by game_log_name, the next
  // attempt's name when one is taken. An existing name is never opened, so nothing
  // already there (a link included) is written through. Throws orv::Error with the
  // system's reason.
  static std::shared_ptr<GameLog> create(const std::filesystem::path& logs_dir, time::Timestamp start);
  ~GameLog();
  GameLog(const GameLog&) = delete;
  GameLog& operator=(const GameLog&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Appends the line with its stream's prefix and a line end, in one write, so the two
  // readers' lines never mix. A failed write is logged once; the game goes on.
  void write(records::LogSource source, std::string_view line);

 private:
  GameLog(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::filesystem::path path_;
  int fd_ = -1;
  std::atomic<bool> failed_{false};
};

// Hands a line on to the front-end; may wait while the front-end is slow.
using LineSink = std::function<void(const records::LogLine&)>;

// One line as it is shown and logged: bytes that are not UTF-8 replaced by U+FFFD, and
// the account's access token masked (old game versions print their session).
std::string shown_line(std::string_view raw, const LaunchAccount& account);

// Reads one stream of `child` to its end, line by line: each line goes to `log` and
// then to `sink`. Blocking: one blocking-pool job per stream.
void read_game_stream(platform::ChildProcess& child, platform::Stream stream, GameLog& log,
                      const LaunchAccount& account, const LineSink& sink);

}  // namespace orv::core::launch
