/*
 * Copies a game's output, line by line, to a log file and a sink. read_game_stream serves one
 * stream per call, and both calls share one GameLog, which owns its descriptor from create until
 * the last handle goes. The log needs no lock: a line is handed over as one text on an O_APPEND
 * descriptor, and the failure flag is atomic.
 */
#include "core/launch/output.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"
#include "base/log.hpp"
#include "base/os_error.hpp"
#include "records/json/write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace orv::core::launch {

namespace stdfs = std::filesystem;

namespace {

constexpr const char* kLog = "orvik_core::launch";
constexpr int kMaxAttempts = 100;

}  // namespace

// "2025-03-01T18:04:05" becomes "2025-03-01_18-04-05.log", and attempt 2 gives
// "2025-03-01_18-04-05-2.log". Fractions of a second are dropped, so two starts within one second
// ask for the same name.
std::string game_log_name(time::Timestamp start, int attempt) {
  std::string name = time::format_utc(std::chrono::floor<std::chrono::seconds>(start), "");
  std::replace(name.begin(), name.end(), 'T', '_');
  std::replace(name.begin(), name.end(), ':', '-');
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + ".log";
}

std::shared_ptr<GameLog> GameLog::create(const stdfs::path& logs_dir, time::Timestamp start) {
  std::error_code ec;
  stdfs::create_directories(logs_dir, ec);
  if (ec) throw Error(os_error_text(ec));
  for (int attempt = 1;; ++attempt) {
    stdfs::path path = logs_dir / game_log_name(start, attempt);
    // O_EXCL also refuses a link at the name, dangling or not.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) return std::shared_ptr<GameLog>(new GameLog(std::move(path), fd));
    // Only a taken name is worth another try; another error, such as a missing permission, would
    // come back for each name.
    if (errno != EEXIST || attempt >= kMaxAttempts) throw Error(os_error_text(errno));
  }
}

GameLog::~GameLog() {
  if (fd_ >= 0) ::close(fd_);
}

void GameLog::write(records::LogSource source, std::string_view line) {
  std::string text;
  // Six bytes of prefix and one line end.
  text.reserve(line.size() + 7);
  text += source == records::LogSource::stderr_stream ? "[ERR] " : "[OUT] ";
  text += line;
  text += '\n';
  if (fs::write_fd(fd_, text)) return;
  // exchange returns the old value, so when both readers fail at once just one of them logs.
  if (!failed_.exchange(true)) log::warn(kLog, "game log {}: {}", path_.string(), os_error_text(errno));
}

std::string shown_line(std::string_view raw, const LaunchAccount& account) {
  return mask_secrets(records::json::lossy_utf8(raw), account);
}

// The file comes before the sink, so a line is already in the log while a slow sink holds this
// reader up.
void read_game_stream(platform::ChildProcess& child, platform::Stream stream, GameLog& log,
                      const LaunchAccount& account, const LineSink& sink) {
  const auto source =
      stream == platform::Stream::err ? records::LogSource::stderr_stream : records::LogSource::stdout_stream;
  while (auto raw = child.read_line(stream, kMaxLogLine)) {
    records::LogLine line{source, shown_line(*raw, account)};
    log.write(source, line.line);
    sink(line);
  }
}

}  // namespace orv::core::launch
