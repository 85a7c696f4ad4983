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
//   2. the game version and the instance's mod loader installed (the loader step,
//      loader/instance_install.hpp), with the logging configuration of the game
//      version, progress on `progress` (the Java runtimes are probed meanwhile);
//   3. the account, the runtime, the command line of the loader's version file (the
//      client jar is the game version's), the start;
//   4. when the game has ended: the play time, then `stopped` with the instance id.
//
// launch_from_request, for a game version already installed (the launch key is the
// request's folder, which must lie inside the data directory): installs nothing, adds
// no play time and calls nothing when the game ends.

#include "core/auth/accounts.hpp"
#include "core/download/progress.hpp"
#include "core/launch/output.hpp"
#include "core/launch/running.hpp"
#include "core/loader/instance_install.hpp"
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
  std::shared_ptr<loader::LoaderInstallLocks> loader_installs;
};

// "Session expired: <cause>. Please log in again."
std::string session_expired_text(std::string_view cause);
// Errors: "Instance <id> not found", "<loader> instance has no loader_version set",
// the running texts, install_loader_for_instance's, the account texts, the Java texts
// (java/choose.hpp), start_game's.
runtime::Task<std::uint32_t> launch_instance_by_id(Launcher launcher, std::string instance_id,
                                                   download::ProgressSender progress, LineSink sink,
                                                   std::function<void(const std::string&)> stopped);

// Errors: "Instance folder is outside the data directory: <dir>", "Version not found:
// <id>" and the other load_version_json texts, the running texts, the account texts, the
// Java texts, start_game's.
runtime::Task<std::uint32_t> launch_from_request(Launcher launcher, records::LaunchRequest request, LineSink sink);

}  // namespace orv::core::launch
