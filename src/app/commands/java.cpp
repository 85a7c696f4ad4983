#include "app/commands/java.hpp"

namespace orv::app::commands {

Task<void> detect_java_installs(const AppState&) { not_available("detect_java_installs"); }
Task<void> download_java_version(const AppState&, std::uint32_t, Channel<records::DownloadProgress>) {
  not_available("download_java_version");
}

}  // namespace orv::app::commands
