/*
 * Takes a launch from an instance id or a request to a running process. Both entry points settle
 * the folder, enter the game in the running table and wrap the rest in holding_entry, which takes
 * the entry out again if a step throws. launch_instance installs the version its record names,
 * while launch_request loads a version chain by id; both fill a Prepared and meet in
 * start_prepared. The scan for Java runtimes runs beside the version work, and its result is
 * collected through a queue just before a runtime is chosen.
 */
#include "core/launch/launch.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"
#include "base/log.hpp"
#include "core/download/batch.hpp"
#include "core/instance/folders.hpp"
#include "core/instance/record.hpp"
#include "core/instance/steps.hpp"
#include "core/java/choose.hpp"
#include "core/java/scan.hpp"
#include "core/launch/assets.hpp"
#include "core/launch/command_line.hpp"
#include "core/launch/game.hpp"
#include "core/launch/logging.hpp"
#include "core/loader/version_ids.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/queue.hpp"
#include "core/version/errors.hpp"
#include "core/version/inherit.hpp"
#include "db/queries/auth.hpp"

#include <fmt/format.h>

#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace orv::core::launch {

namespace {

namespace stdfs = std::filesystem;
using runtime::spawn_blocking;
using runtime::Task;

constexpr const char* kLog = "orvik_core::launch";

using Runtimes = std::vector<records::JavaInstall>;
using RuntimeScan = std::shared_ptr<runtime::Queue<Runtimes>>;

// The java folder's runtimes, probed while the launch goes on; none are probed when the
// launch names its own Java.
RuntimeScan scan_meanwhile(const runtime::Executor& ex, const Launcher& l, bool needed) {
  auto done = std::make_shared<runtime::Queue<Runtimes>>(1);
  // The lambda has no captures on purpose: a coroutine's parameters are kept in its frame, but
  // captures live in the lambda object, which is gone at the end of this statement while the task
  // still runs.
  runtime::spawn(ex, [](RuntimeScan done, stdfs::path data_dir, platform::OsInfo os, bool needed) -> Task<void> {
    Runtimes found;
    try {
      if (needed) found = co_await java::scan_java_installs(std::move(data_dir), std::move(os));
    } catch (const std::exception& e) {
      // A failed scan does not fail the launch; it counts as having found no runtimes.
      log::warn(kLog, "Java runtimes not probed: {}", e.what());
    }
    // Reached after a scan, after a failed one and when none was needed, since scanned waits for
    // this one item in every case.
    co_await done->send(std::move(found));
  }(done, l.data_dir, l.install.os, needed));
  return done;
}

Task<Runtimes> scanned(const RuntimeScan& scan) {
  auto found = co_await scan->receive();
  co_return found ? std::move(*found) : Runtimes{};
}

std::optional<std::string> java_override(const std::optional<std::string>& path) {
  // An empty path counts as none, so the runtimes are scanned for it as well.
  if (!path || path->empty()) return std::nullopt;
  return path;
}

// The version's logging configuration, fetched (checked by its SHA-1) when missing or
// damaged; nothing for versions without one. A loader's version file that names none
// (Fabric and Quilt write a whole version file of their own, old Forge too) gets the
// game version's: for the game versions that need it, it switches off message lookups.
Task<std::optional<LoggingArgument>> logging_for(const Launcher& l, const std::string& version_id,
                                                 download::ProgressSender progress,
                                                 const std::string& game_version = {}) {
  // The version's own configuration wins. The game version's file is read only when that has none
  // and the two ids differ, so the same file is not read twice.
  auto read = [&] {
    auto found = read_client_logging(l.data_dir, version_id);
    if (!found && !game_version.empty() && game_version != version_id)
      found = read_client_logging(l.data_dir, game_version);
    return found;
  };
  const auto logging = co_await spawn_blocking(read);
  if (!logging) co_return std::nullopt;
  std::vector<records::DownloadTask> tasks{logging_task(l.data_dir, *logging)};
  auto outcome = co_await download::download_all(l.install.downloader, std::move(tasks), std::move(progress));
  // The batch reports failed files in its outcome, so the launch has to be stopped here. Otherwise
  // the argument would name a file that may not be there.
  if (!outcome.failures.empty())
    throw version::download_failed(fmt::format("{} file(s) failed to download", outcome.failures.size()));
  co_return logging_argument(l.data_dir, *logging);
}

// Reads the active profile first, then lets fresh_account answer a row for it. With no active
// account the launch stops before any token work.
Task<LaunchAccount> launch_account(const Launcher& l) {
  auto read = [&] { return db::db_get_active_profile(*l.db); };
  const auto active = co_await spawn_blocking(read);
  if (!active) throw Error(std::string(kNoActiveAccount));
  db::AuthProfileRow row;
  std::string failure;
  try {
    row = co_await auth::fresh_account(*l.accounts, *l.db, l.install.http, l.install.endpoints, active->id);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) throw Error(session_expired_text(failure));
  // Filled by position in the order name, uuid, access token, xuid. All four are strings, so a
  // swapped pair would still compile, and mask_secrets would then hide the wrong text.
  co_return LaunchAccount{row.username, row.mc_uuid, row.mc_access_token, row.xuid};
}

// What both launches do once the version is ready: the account, the runtime, the
// assets' layout, the command line and the start.
struct Prepared {
  version::VersionJson version;
  std::string base_version;  // the game version whose jar runs
  LaunchSettings settings;
  // Empty when the launch names no Java of its own; only then are runtimes scanned.
  std::optional<std::string> java;
  stdfs::path game_dir;
};

Task<std::uint32_t> start_prepared(const Launcher& l, const GameHandle& entry, Prepared p, const RuntimeScan& scan,
                                   LineSink sink, AfterExit after) {
  // Comes first, so a launch without a usable account ends before it waits for the scan or lays
  // out any assets.
  LaunchAccount account = co_await launch_account(l);
  const stdfs::path java =
      java::choose_java(co_await scanned(scan), java::required_java_major(p.version), p.java);

  auto prepare_assets = [&] { return prepare_game_assets(l.data_dir, p.game_dir, p.version.asset_index.id); };
  stdfs::path assets = co_await spawn_blocking(prepare_assets);
  LaunchPaths paths{.data_dir = l.data_dir,
                    .game_dir = p.game_dir,
                    .natives_dir = p.game_dir / "natives",
                    .game_assets = std::move(assets),
                    .client_jar = client_jar_path(l.data_dir, p.base_version)};
  p.settings.client_id = l.install.endpoints.microsoft_client_id;

  // Braced initializers are evaluated in order, so the arguments are built from the account before
  // the last line moves it away.
  GameCommand command{.java = java,
                      .args = build_command_line(p.version, p.settings, account, paths, l.install.os),
                      .game_dir = p.game_dir,
                      .account = std::move(account)};
  // Uses the account inside command, because the local one has been moved from; it is needed here
  // to mask the token.
  log::info(kLog, "launching {}: {}", entry->key(), command_line_for_log(command.java, command.args, command.account));
  co_return co_await start_game(l.running, entry, std::move(command), std::move(sink), std::move(after));
}

// Runs `launch` for `entry`; a launch that fails takes the entry out again.
Task<std::uint32_t> holding_entry(RunningInstances running, GameHandle entry, Task<std::uint32_t> launch) {
  // The exception is kept and thrown again later because co_await is not allowed inside a catch
  // block, and remove_game has to be awaited.
  std::exception_ptr failure;
  try {
    co_return co_await std::move(launch);
  } catch (...) {
    failure = std::current_exception();
  }
  // Without this a failed launch would leave its entry behind, and the next launch under that key
  // would be refused.
  co_await remove_game(*running, entry);
  std::rethrow_exception(failure);
}

Task<std::uint32_t> launch_instance(Launcher l, GameHandle entry, records::Instance instance, stdfs::path dir,
                                    download::ProgressSender progress, LineSink sink, AfterExit after) {
  const auto java = java_override(instance.java_override);
  // Started before the install, so that probing the runtimes and installing the version overlap.
  RuntimeScan scan = scan_meanwhile(co_await asio::this_coro::executor, l, !java);
  loader::InstanceLoader choice{instance.minecraft_version, instance.loader, instance.loader_version};
  // Progress is copied here and moved into logging_for below, its last use.
  version::VersionJson version = co_await loader::install_loader_for_instance(
      l.data_dir, dir, std::move(choice), l.install, *l.loader_installs, progress);
  LaunchSettings settings = launch_settings(instance);
  settings.logging = co_await logging_for(l, version.id, std::move(progress), instance.minecraft_version);
  Prepared prepared{std::move(version), instance.minecraft_version, std::move(settings), java, dir};
  co_return co_await start_prepared(l, entry, std::move(prepared), scan, std::move(sink), std::move(after));
}

Task<std::uint32_t> launch_request(Launcher l, GameHandle entry, records::LaunchRequest request, LineSink sink) {
  const auto java = java_override(request.java_path_override);
  RuntimeScan scan = scan_meanwhile(co_await asio::this_coro::executor, l, !java);
  auto load = [&] { return version::load_version_chain(l.data_dir, request.version_id); };
  version::LoadedVersion loaded = co_await spawn_blocking(load);
  LaunchSettings settings;
  settings.version_name = request.version_name;
  settings.min_memory_mb = request.min_memory_mb;
  settings.max_memory_mb = request.max_memory_mb;
  // Must stay ahead of the next statement, which moves base_id out of loaded. This launch reports
  // no progress, so an empty sender is passed.
  settings.logging = co_await logging_for(l, request.version_id, download::ProgressSender(), loaded.base_id);
  Prepared prepared{std::move(loaded.version), std::move(loaded.base_id), std::move(settings), java,
                    entry->game_dir()};
  // The empty AfterExit means no play time is added and no callback runs when the game ends.
  co_return co_await start_prepared(l, entry, std::move(prepared), scan, std::move(sink), AfterExit{});
}

}  // namespace

std::string session_expired_text(std::string_view cause) {
  return "Session expired: " + std::string(cause) + ". Please log in again.";
}

Task<std::uint32_t> launch_instance_by_id(Launcher l, std::string instance_id, download::ProgressSender progress,
                                          LineSink sink, std::function<void(const std::string&)> stopped) {
  const db::InstanceRow row = co_await instance::get_row(*l.db, instance_id);
  records::Instance instance = instance::instance_from_row(row);
  // Refused before anything is fetched or entered.
  loader::instance_version_id(instance.loader, instance.loader_version, instance.minecraft_version);
  stdfs::path dir = instance::instance_dir(l.data_dir, instance.name);

  // Stands outside holding_entry: when a second launch is refused here, the entry of the game
  // already running is not removed.
  GameHandle entry = co_await enter_game(l.running, instance_id, dir);
  AfterExit after{.instance_id = instance_id, .db = l.db, .stopped = std::move(stopped)};
  // Copied beforehand because l is moved in the call below, and the order in which a call's
  // arguments are evaluated is not fixed.
  auto running = l.running;
  co_return co_await holding_entry(std::move(running), entry,
                                   launch_instance(std::move(l), entry, std::move(instance), std::move(dir),
                                                   std::move(progress), std::move(sink), std::move(after)));
}

Task<std::uint32_t> launch_from_request(Launcher l, records::LaunchRequest request, LineSink sink) {
  // An empty folder stays empty and is refused below; made absolute, a relative one is resolved
  // against the process's working directory.
  const stdfs::path dir = request.instance_dir.empty() ? stdfs::path() : stdfs::absolute(request.instance_dir);
  if (dir.empty() || !fs::is_strictly_inside(l.data_dir, dir))
    throw Error("Instance folder is outside the data directory: " + request.instance_dir);
  // The key is the folder text as the request gives it, while the entry's folder is the absolute
  // path that was checked.
  GameHandle entry = co_await enter_game(l.running, request.instance_dir, dir);
  auto running = l.running;
  co_return co_await holding_entry(std::move(running), entry,
                                   launch_request(std::move(l), entry, std::move(request), std::move(sink)));
}

}  // namespace orv::core::launch
