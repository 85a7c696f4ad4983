#include "app/commands/version.hpp"

#include "core/version/install.hpp"
#include "core/version/manifest.hpp"

namespace orv::app::commands {

namespace version = core::version;

Task<version::VersionManifest> get_version_manifest(const AppState& state) {
  co_return co_await version::fetch_version_manifest(state.data_dir, state.http, state.endpoints.mojang_meta);
}

Task<JsonOf<version::VersionJson>> install_minecraft_version(const AppState& state, std::string version_id, std::string instance_dir,
                                         Channel<records::DownloadProgress> channel) {
  auto sink = [channel](records::DownloadProgress p) { channel.send(p); };
  version::InstallServices services{state.http, state.downloader, state.endpoints};
  std::string text = co_await version::install_minecraft_version(state.data_dir, std::move(version_id),
                                                                  std::move(instance_dir), std::move(services), sink);
  co_return JsonOf<version::VersionJson>{std::move(text)};
}

}  // namespace orv::app::commands
