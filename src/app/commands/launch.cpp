#include "app/commands/launch.hpp"

#include "core/launch/launch.hpp"
#include "core/launch/running.hpp"
#include "core/version/install.hpp"
#include "records/json/codec.hpp"

namespace orv::app::commands {

namespace launch = core::launch;

namespace {

launch::Launcher launcher_of(const AppState& state) {
  return launch::Launcher{
      .data_dir = state.data_dir,
      .db = state.db,
      .install = {state.http, state.downloader, state.endpoints},
      .accounts = state.accounts,
      .running = state.running,
      .loader_installs = state.loader_installs,
  };
}

// Each line straight to the channel: a slow front-end holds the game back (output.hpp).
launch::LineSink sink_of(Channel<records::LogLine> channel) {
  return [channel = std::move(channel)](const records::LogLine& line) { channel.send_blocking(line); };
}

}  // namespace

Task<std::uint32_t> launch_instance(AppHandle&, const AppState& state, records::LaunchRequest request,
                                    Channel<records::LogLine> channel) {
  // Named: g++ 12 would destroy temporaries inside the co_await twice.
  launch::Launcher launcher = launcher_of(state);
  launch::LineSink sink = sink_of(std::move(channel));
  std::uint32_t pid = co_await launch::launch_from_request(std::move(launcher), std::move(request), std::move(sink));
  co_return pid;
}

Task<std::uint32_t> launch_instance_by_id(std::shared_ptr<AppHandle> app, const AppState& state,
                                          std::string instance_id,
                                          Channel<records::DownloadProgress> install_channel,
                                          Channel<records::LogLine> log_channel) {
  std::function<void(const std::string&)> stopped = [app = std::move(app)](const std::string& id) {
    app->emit(kInstanceStopped, records::json::to_json(id));
  };
  auto job = [&](core::download::ProgressSender progress) {
    return launch::launch_instance_by_id(launcher_of(state), std::move(instance_id), std::move(progress),
                                         sink_of(std::move(log_channel)), std::move(stopped));
  };
  std::uint32_t pid =
      co_await run_with_progress(std::move(install_channel), core::version::install_progress_queue, job);
  co_return pid;
}

Task<void> kill_instance(const AppState& state, std::string instance_dir) {
  auto game = co_await launch::running_game(state.running, instance_dir);
  co_await game->kill();
}

Task<void> kill_instance_by_id(const AppState& state, std::string instance_id) {
  auto game = co_await launch::running_game(state.running, instance_id);
  co_await game->kill();
}

Task<std::vector<std::string>> get_running_instances(const AppState& state) {
  co_return co_await launch::running_keys(state.running);
}

}  // namespace orv::app::commands
