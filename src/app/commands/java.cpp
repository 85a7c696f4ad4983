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
  auto queue = start_forwarder(co_await asio::this_coro::executor, std::move(channel));
  core::version::InstallServices services{state.http, state.downloader, state.endpoints};
  std::string program = co_await core::java::download_java_version(
      state.data_dir, major, std::move(services), core::download::ProgressSender(std::move(queue)),
      *state.java_downloads);
  co_return program;
}

}  // namespace orv::app::commands
