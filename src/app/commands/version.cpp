#include "app/commands/version.hpp"

namespace orv::app::commands {

Task<void> get_version_manifest(const AppState&) { not_available("get_version_manifest"); }
Task<void> install_minecraft_version(const AppState&, std::string, std::string,
                                     Channel<records::DownloadProgress>) {
  not_available("install_minecraft_version");
}

}  // namespace orv::app::commands
