#pragma once
// The table of running games: launch key (an instance id, or the instance folder of a
// direct launch) to the game's process, each behind its own lock. An entry goes in when
// a launch begins, so a second launch of the same instance is refused while the first
// still installs; it counts as running once its process has started, and leaves when
// the process has ended.

#include "core/runtime/rw_lock.hpp"
#include "core/runtime/task.hpp"
#include "platform/process.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv::core::launch {

// One game: its launch key, its folder and, once started, its process. The process is
// guarded by a lock of its own, so acting on one game never holds the table's lock.
class GameProcess {
 public:
  GameProcess(std::string key, std::filesystem::path game_dir);
  // A game still running when its entry goes away with the table (the launcher shuts
  // down) is killed, so nothing is left reading its output.
  ~GameProcess();
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  const std::string& key() const { return key_; }
  const std::filesystem::path& game_dir() const { return game_dir_; }
  bool started() const { return pid_.load() > 0; }
  int pid() const { return pid_.load(); }
  std::chrono::steady_clock::time_point started_at() const { return started_at_; }

  // Hands the started process over; from now on the game counts as running.
  runtime::Task<void> attach(std::shared_ptr<platform::ChildProcess> child);
  // The exit status once the process has ended (it is then reaped); nothing while it runs
  // or before it has started.
  runtime::Task<std::optional<platform::ExitStatus>> try_wait();
  // Kills the process and whatever it started. Throws "Failed to kill: <cause>".
  runtime::Task<void> kill();

 private:
  const std::string key_;
  const std::filesystem::path game_dir_;
  runtime::Mutex<std::shared_ptr<platform::ChildProcess>> child_;
  std::atomic<int> pid_{0};
  std::chrono::steady_clock::time_point started_at_{};
};

using GameHandle = std::shared_ptr<GameProcess>;
using RunningTable = runtime::RwLock<std::map<std::string, GameHandle>>;
// Listing takes the lock shared; adding and removing take it exclusively.
using RunningInstances = std::shared_ptr<RunningTable>;

inline RunningInstances make_running_instances() { return std::make_shared<RunningTable>(); }

inline constexpr const char* kNotRunning = "Instance is not running";
inline constexpr const char* kAlreadyRunning = "Instance is already running";
inline constexpr const char* kAlreadyLaunching = "Instance is already being launched";

// Enters a new game under `key`, to be started in `game_dir`. Refused with
// kAlreadyRunning (or kAlreadyLaunching while that game is still being prepared) when an
// entry has the same key or the same folder, so an instance launched by id and by folder
// runs once.
runtime::Task<GameHandle> enter_game(const RunningInstances& running, std::string key,
                                     std::filesystem::path game_dir);
// Removes `game`'s entry, if it is still the one under its key.
runtime::Task<void> remove_game(RunningTable& table, const GameHandle& game);

// The keys of the started games, in the table's order.
runtime::Task<std::vector<std::string>> running_keys(const RunningInstances& running);
// The started game under `key` (a folder key matches after lexical normalisation);
// throws kNotRunning when there is none.
runtime::Task<GameHandle> running_game(const RunningInstances& running, const std::string& key);

// A folder as the table compares them: lexically normal, without a trailing separator.
std::filesystem::path normal_folder(const std::filesystem::path& dir);

}  // namespace orv::core::launch
