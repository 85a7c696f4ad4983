/*
 * Starts the game's process and leaves it to three spawned tasks: one reader for each output
 * stream, and a watcher that polls for the end. start_game goes in a fixed order, game log,
 * process, entry, then tasks, so a failure in the first steps reaches the caller as an exception.
 * The readers share ownership of the process and the log, while the watcher holds only weak
 * handles. File, process and database work is sent to the blocking pool.
 */
#include "core/launch/game.hpp"

#include "base/error.hpp"
#include "base/log.hpp"
#include "base/time.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/runtime.hpp"
#include "db/queries/instance.hpp"

#include <fmt/format.h>

namespace orv::core::launch {

namespace {

using runtime::spawn_blocking;
using runtime::Task;

constexpr const char* kLog = "orvik_core::launch";

std::string status_text(const platform::ExitStatus& status) {
  if (status.code) return fmt::format("exit code {}", *status.code);
  if (status.signal) return fmt::format("signal {}", *status.signal);
  return "ended";
}

Task<void> read_stream(std::shared_ptr<platform::ChildProcess> child, platform::Stream stream,
                       std::shared_ptr<GameLog> game_log, LaunchAccount account, LineSink sink) {
  // Captured by value, so the process object and the log live until this stream has been read to
  // its end.
  auto job = [child, stream, game_log, account, sink] {
    try {
      read_game_stream(*child, stream, *game_log, account, sink);
    } catch (const std::exception& e) {
      // Nothing awaits a reader's result, so a failure is logged here.
      log::warn(kLog, "game output of pid {}: {}", child->pid(), e.what());
    }
  };
  co_await spawn_blocking(job);
}

// Holds no strong handle between looks: a table that goes away (the launcher shutting
// down) takes the game with it, and the watcher ends.
Task<void> watch_game(std::weak_ptr<RunningTable> table, std::weak_ptr<GameProcess> watched, AfterExit after) {
  for (;;) {
    co_await runtime::sleep_for(kWatchInterval);
    // Local to one turn of the loop, so the strong handle is dropped again before the next sleep.
    GameHandle game = watched.lock();
    if (!game) co_return;
    auto status = co_await game->try_wait();
    if (!status) continue;

    // The steady clock measures the run, so a change of the system time does not alter the play
    // time; the system clock only supplies the date.
    const auto ran = std::chrono::steady_clock::now() - game->started_at();
    const auto ended = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    log::info(kLog, "game {} (pid {}) ended after {:.1f} s: {}", game->key(), game->pid(),
              std::chrono::duration<double>(ran).count(), status_text(*status));
    if (auto running = table.lock()) co_await remove_game(*running, game);
    // A launch from a request passes an empty AfterExit and ends here. Past this line db is
    // dereferenced, so whoever sets instance_id must set db too.
    if (!after.instance_id) co_return;

    // The cast cuts off fractions: 59.9 s counts as 59.
    const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(ran).count();
    const std::string last_played = time::format_rfc3339(ended);
    auto add = [&] { db::db_add_playtime(*after.db, *after.instance_id, seconds, last_played); };
    try {
      co_await spawn_blocking(add);
    } catch (const std::exception& e) {
      log::warn(kLog, "add_playtime failed: {}", e.what());
    }
    if (after.stopped) after.stopped(*after.instance_id);
    co_return;
  }
}

}  // namespace

Task<std::uint32_t> start_game(RunningInstances running, GameHandle entry, GameCommand command, LineSink sink,
                               AfterExit after) {
  const auto started = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  std::shared_ptr<GameLog> game_log;
  try {
    auto open = [&] { return GameLog::create(command.game_dir / "logs", started); };
    game_log = co_await spawn_blocking(open);
  } catch (const std::exception& e) {
    throw Error(std::string("Failed to create the game log: ") + e.what());
  }

  platform::ProcessOptions options;
  options.program = command.java;
  options.args = command.args;
  options.working_dir = command.game_dir;
  std::shared_ptr<platform::ChildProcess> child;
  // Carries the message out of the handler, because co_await is not allowed inside a catch block
  // and the log is removed by an awaited job.
  std::string failure;
  try {
    auto spawn = [&] { return std::make_shared<platform::ChildProcess>(platform::ChildProcess::spawn(options)); };
    child = co_await spawn_blocking(spawn);
  } catch (const std::exception& e) {
    failure = std::string("Failed to spawn Java: ") + e.what();
  }
  if (!failure.empty()) {
    auto remove = [&] {
      // An error while removing the log is ignored, so the spawn failure is what gets reported.
      std::error_code ec;
      std::filesystem::remove(game_log->path(), ec);
    };
    co_await spawn_blocking(remove);
    throw Error(failure);
  }
  const int pid = child->pid();
  if (pid <= 0) throw Error("Could not get PID");
  // Comes before the watcher starts, which asks the entry and not the child for the exit status.
  co_await entry->attach(child);
  log::info(kLog, "game {} started (pid {}), output in {}", entry->key(), pid, game_log->path().string());

  const auto ex = co_await asio::this_coro::executor;
  // Each stream has its own reader: if one were read after the other, the game could block on the
  // full pipe of the waiting one.
  for (auto stream : {platform::Stream::out, platform::Stream::err})
    runtime::spawn(ex, read_stream(child, stream, game_log, command.account, sink));
  runtime::spawn(ex, watch_game(running, entry, std::move(after)));
  co_return static_cast<std::uint32_t>(pid);
}

}  // namespace orv::core::launch
