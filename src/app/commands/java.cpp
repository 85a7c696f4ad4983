#include "app/commands/java.hpp"

#include "core/java/download.hpp"
#include "core/java/scan.hpp"

namespace orv::app::commands {

Task<std::vector<records::JavaInstall>> detect_java_installs(const AppState& state) {
  auto installs = co_await core::java::scan_java_installs(state.data_dir);
  co_return installs;
}

Task<std::string> download_java_version(const AppState& state, std::uint32_t major,
                                        Channel<records::DownloadProgress> channel) {
  core::version::InstallServices services{state.http, state.downloader, state.endpoints};
  auto download = [&](core::download::ProgressSender progress) {
    return core::java::download_java_version(state.data_dir, major, std::move(services), std::move(progress),
                                             *state.java_downloads);
  };
  std::string program = co_await run_with_progress(std::move(channel), default_channel_queue, download);
  co_return program;
}

}  // namespace orv::app::commands
