#include "app/commands/modpack.hpp"

#include "core/modpack/install.hpp"
#include "core/modpack/update.hpp"

namespace orv::app::commands {

namespace {

namespace modpack = core::modpack;

modpack::PackContext pack_context(const AppState& state) {
  return {*state.db,         state.data_dir,  state.downloader, state.endpoints,
          state.modrinth,    state.curseforge, state.running};
}

}  // namespace

Task<records::Instance> install_modpack(const AppState& state, std::string name, std::string download_url,
                                        std::optional<std::string> icon_url, std::optional<std::string> project_id,
                                        std::optional<std::string> version_id,
                                        Channel<records::DownloadProgress> channel) {
  modpack::InstallModpackRequest req{.name = std::move(name),
                                     .download_url = std::move(download_url),
                                     .icon_url = std::move(icon_url),
                                     .project_id = std::move(project_id),
                                     .version_id = std::move(version_id)};
  const auto ctx = pack_context(state);
  auto job = [&](core::download::ProgressSender progress) {
    return modpack::install_modpack(ctx, std::move(req), std::move(progress));
  };
  co_return co_await run_with_progress(std::move(channel), modpack::pack_progress_queue, job);
}

Task<std::optional<records::ModpackUpdateInfo>> check_modpack_update(const AppState& state, std::string instance_id) {
  co_return co_await modpack::check_modpack_update(pack_context(state), std::move(instance_id));
}

Task<records::Instance> apply_modpack_update(const AppState& state, std::string instance_id,
                                             records::ModpackUpdateInfo update,
                                             Channel<records::DownloadProgress> channel) {
  const auto ctx = pack_context(state);
  auto job = [&](core::download::ProgressSender progress) {
    return modpack::apply_modpack_update(ctx, std::move(instance_id), std::move(update), std::move(progress));
  };
  co_return co_await run_with_progress(std::move(channel), modpack::pack_progress_queue, job);
}

}  // namespace orv::app::commands
