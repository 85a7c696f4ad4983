#include "app/commands/download.hpp"

#include "core/download/download_files.hpp"

namespace orv::app::commands {

Task<records::BatchResult> download_files(const AppState& state, std::vector<records::DownloadTask> tasks,
                                          Channel<records::DownloadProgress> channel) {
  auto sink = [channel](records::DownloadProgress p) { channel.send(p); };
  auto result =
      co_await core::download::download_files(state.downloader, state.data_dir, std::move(tasks), sink);
  co_return result;
}

}  // namespace orv::app::commands
