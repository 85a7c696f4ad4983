#pragma once
// Commands of game launch.

#include "app/commands/common.hpp"
#include "records/download.hpp"
#include "records/instance_args.hpp"
#include "records/results.hpp"

#include <memory>

namespace orv::app::commands {

// The event sent once a game launched by instance id has ended; its payload is the id.
inline constexpr std::string_view kInstanceStopped = "instance-stopped";

Task<std::uint32_t> launch_instance(AppHandle& app, const AppState& state, records::LaunchRequest request,
                                    Channel<records::LogLine> channel);
Task<std::uint32_t> launch_instance_by_id(std::shared_ptr<AppHandle> app, const AppState& state,
                                          std::string instance_id,
                                          Channel<records::DownloadProgress> install_channel,
                                          Channel<records::LogLine> log_channel);
Task<void> kill_instance(const AppState& state, std::string instance_dir);
Task<void> kill_instance_by_id(const AppState& state, std::string instance_id);
Task<std::vector<std::string>> get_running_instances(const AppState& state);

}  // namespace orv::app::commands
