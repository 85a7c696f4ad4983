#pragma once
// Starting a game whose command line is ready, and watching it until it ends:
//
//   auto entry = co_await enter_game(running, key, game_dir);      // refuses a second launch
//   ... install, account, Java, command line ...
//   std::uint32_t pid = co_await start_game(running, entry, command, sink, after);
//
// start_game answers as soon as the process runs. Two blocking-pool jobs then read its
// streams (output.hpp), and a watcher looks at the process every 500 ms; once it has
// ended, its entry leaves the table, then AfterExit's steps run.

#include "core/launch/command_line.hpp"
#include "core/launch/output.hpp"
#include "core/launch/running.hpp"
#include "core/runtime/task.hpp"
#include "db/pool.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orv::core::launch {

inline constexpr std::chrono::milliseconds kWatchInterval{500};

struct GameCommand {
  std::filesystem::path java;
  std::vector<std::string> args;  // after the program
  std::filesystem::path game_dir;  // the working directory; its logs/ gets the game log
  LaunchAccount account;           // masked in every line shown or logged
};

// What follows the end of a game, after its entry has left the table.
struct AfterExit {
  // For a launch by instance id: the whole seconds it ran are added to the instance's
  // play time with the time of the end as last played ("add_playtime failed: <cause>"
  // is logged when that fails), then `stopped` is called with the id.
  std::optional<std::string> instance_id;
  db::PoolPtr db;
  std::function<void(const std::string& instance_id)> stopped;
};

// Starts `command` for `entry` (made by enter_game): the game log is created, the
// process started with standard input closed and output piped, handed to the entry, and
// its readers and watcher started. Answers the process id. Once this has answered, the
// watcher removes the entry; before, the caller does when anything fails. Errors:
// "Failed to create the game log: <cause>", "Failed to spawn Java: <cause>", "Could not
// get PID".
runtime::Task<std::uint32_t> start_game(RunningInstances running, GameHandle entry, GameCommand command,
                                        LineSink sink, AfterExit after);

}  // namespace orv::core::launch
