#include "app/commands/download.hpp"

namespace orv::app::commands {

Task<void> download_files(const AppState&, std::vector<records::DownloadTask>,
                          Channel<records::DownloadProgress>) {
  not_available("download_files");
}

}  // namespace orv::app::commands
