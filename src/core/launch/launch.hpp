#pragma once
// The two launches. Both take the active account (its game token refreshed first when
// it is empty or has expired), pick the Java runtime, build the command line, start the
// game with its output on `sink` and in its game log, and answer the process id as soon
// as it runs (game.hpp). A second launch of a game that runs or is still being prepared
// is refused (running.hpp).
//
// launch_instance_by_id, for an instance of the database (the launch key is its id):
//   1. the instance row, then the id of the version it launches (loader.hpp's rules),
//      before anything is downloaded;
//   2. the game version installed, with its logging configuration, progress on
//      `progress` (the Java runtimes are probed meanwhile);
//   3. the account, the runtime, the command line, the start;
//   4. when the game has ended: the play time, then `stopped` with the instance id.
// Instances with a mod loader are refused for now: the loader step comes before the
// command line, once loaders can be installed.
//
// launch_from_request, for a game version already installed (the launch key is the
// request's folder, which must lie inside the data directory): installs nothing, adds
// no play time and calls nothing when the game ends.

#include "core/auth/accounts.hpp"
#include "core/download/progress.hpp"
#include "core/launch/output.hpp"
#include "core/launch/running.hpp"
#include "core/runtime/task.hpp"
#include "core/version/install.hpp"
#include "db/pool.hpp"
#include "records/instance_args.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orv::core::launch {

inline constexpr std::string_view kNoActiveAccount = "No active auth profile. Please log in first.";

// What a launch uses of the shared state.
struct Launcher {
  std::filesystem::path data_dir;
  db::PoolPtr db;
  version::InstallServices install;  // the HTTP client, downloads, endpoints, platform
  std::shared_ptr<auth::AccountLocks> accounts;
  RunningInstances running;
};

// "Session expired: <cause>. Please log in again."
std::string session_expired_text(std::string_view cause);
// The refusal of an instance whose loader (`loader`, one of the four) cannot be installed
// yet.
std::string loader_not_installable_text(std::string_view loader);

// Errors: "Instance <id> not found", "<loader> instance has no loader_version set",
// the loader refusal, the running texts, install_version's, the account texts, the Java
// texts (java/choose.hpp), start_game's.
runtime::Task<std::uint32_t> launch_instance_by_id(Launcher launcher, std::string instance_id,
                                                   download::ProgressSender progress, LineSink sink,
                                                   std::function<void(const std::string&)> stopped);

// Errors: "Instance folder is outside the data directory: <dir>", "Version not found:
// <id>" and the other load_version_json texts, the running texts, the account texts, the
// Java texts, start_game's.
runtime::Task<std::uint32_t> launch_from_request(Launcher launcher, records::LaunchRequest request, LineSink sink);

}  // namespace orv::core::launch
