#include "app/commands/version.hpp"

#include "base/fs.hpp"
#include "core/version/install.hpp"
#include "core/version/manifest.hpp"
#include "core/version/version_io.hpp"

namespace orv::app::commands {

namespace version = core::version;

Task<version::VersionManifest> get_version_manifest(const AppState& state) {
  co_return co_await version::fetch_version_manifest(state.data_dir, state.http, state.endpoints.mojang_meta);
}

Task<JsonOf<version::VersionJson>> install_minecraft_version(const AppState& state, std::string version_id, std::string instance_dir,
                                         Channel<records::DownloadProgress> channel) {
  if (!fs::is_inside(state.data_dir, instance_dir))
    throw Error("Instance folder is outside the data directory: " + instance_dir);
  version::InstallServices services{state.http, state.downloader, state.endpoints};
  auto install = [&](core::download::ProgressSender progress) {
    return version::install_version(state.data_dir, instance_dir, std::move(version_id), std::move(services),
                                    std::move(progress));
  };
  const version::VersionJson installed =
      co_await run_with_progress(std::move(channel), version::install_progress_queue, install);
  co_return JsonOf<version::VersionJson>{version::version_json_to_string(installed)};
}

}  // namespace orv::app::commands
