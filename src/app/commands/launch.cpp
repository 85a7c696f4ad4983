#include "app/commands/launch.hpp"

namespace orv::app::commands {

Task<std::uint32_t> launch_instance(AppHandle&, const AppState&, records::LaunchRequest, Channel<records::LogLine>) {
  not_available("launch_instance");
}
Task<std::uint32_t> launch_instance_by_id(AppHandle&, const AppState&, std::string, Channel<records::DownloadProgress>,
                                 Channel<records::LogLine>) {
  not_available("launch_instance_by_id");
}
Task<void> kill_instance(const AppState&, std::string) { not_available("kill_instance"); }
Task<void> kill_instance_by_id(const AppState&, std::string) { not_available("kill_instance_by_id"); }
Task<std::vector<std::string>> get_running_instances(const AppState&) { not_available("get_running_instances"); }

}  // namespace orv::app::commands
