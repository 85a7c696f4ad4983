/*
 * Forwards catalogue queries to the Modrinth client and carries out installs, updates and removals
 * through the mods core. An install first works out the destination, then downloads under
 * run_with_progress, which carries progress from the job to the front-end's channel. Updating
 * takes two calls: check_mod_updates yields ModUpdateInfo values, and update_mod applies one of
 * them.
 */
#include "app/commands/browse.hpp"

#include "core/mods/installed.hpp"
#include "core/mods/updates.hpp"

namespace orv::app::commands {

namespace {

namespace mods = core::mods;

// The initialisers are positional, so they must follow the member order of ModsContext. The
// database pointer is dereferenced here and has to be set.
mods::ModsContext mods_context(const AppState& state) { return {*state.db, state.data_dir, state.downloader}; }

}  // namespace

Task<records::SearchResponse> search_modrinth(const AppState& state, records::SearchParams params) {
  co_return co_await state.modrinth.search_projects(std::move(params));
}

Task<records::ModrinthProject> get_modrinth_project(const AppState& state, std::string id) {
  co_return co_await state.modrinth.get_project(std::move(id));
}

Task<std::vector<records::ModrinthVersion>> get_modrinth_versions(const AppState& state, std::string project_id,
                                                                  std::vector<std::string> loaders,
                                                                  std::vector<std::string> game_versions) {
  co_return co_await state.modrinth.get_project_versions(std::move(project_id), std::move(loaders),
                                                         std::move(game_versions));
}

Task<records::InstalledMod> install_mod(const AppState& state, std::string instance_id, std::string project_id,
                                        std::string version_id, std::string filename, std::string download_url,
                                        std::string sha1, std::string sha512,
                                        Channel<records::DownloadProgress> channel) {
  // instance_id is copied, not moved, because the last initialiser still reads it for the error
  // text. Both hashes are plain strings here, so these optional fields are always set, unlike in a
  // CurseForge install.
  mods::ModFileDownload file{.instance_id = instance_id,
                             .project_id = std::move(project_id),
                             .version_id = std::move(version_id),
                             .filename = std::move(filename),
                             .download_url = std::move(download_url),
                             .sha1 = std::move(sha1),
                             .sha512 = std::move(sha512),
                             .source = "modrinth",
                             .instance_missing = "Instance " + instance_id + " nicht gefunden"};
  // Kept as a named local because the lambda below refers to it while the download task runs.
  const auto ctx = mods_context(state);
  // Has to come before the download is started, since the lambda moves `file` away.
  std::filesystem::path dest = co_await mods::mod_destination(ctx, file);
  // Good for one call only: it moves `file` and `dest` out of this frame, so a second call would
  // pass emptied values.
  auto download = [&](core::download::ProgressSender progress) {
    return mods::download_mod_file(ctx, std::move(file), std::move(dest), std::move(progress));
  };
  co_return co_await run_with_progress(std::move(channel), mods::install_progress_queue, download);
}

Task<std::vector<records::InstalledMod>> get_installed_mods(const AppState& state, std::string instance_id) {
  co_return co_await mods::list_installed_mods(*state.db, std::move(instance_id));
}

Task<void> uninstall_mod(const AppState& state, std::string mod_id) {
  co_await mods::uninstall_mod(mods_context(state), std::move(mod_id));
}

Task<std::vector<records::ModUpdateInfo>> check_mod_updates(const AppState& state, std::string instance_id) {
  // Unlike the other mod commands, the check gets both catalogue clients, since an instance can
  // hold mods installed from either source.
  const mods::UpdateCheckContext ctx{*state.db, state.data_dir, state.modrinth, state.curseforge};
  co_return co_await mods::check_mod_updates(ctx, std::move(instance_id));
}

Task<records::InstalledMod> update_mod(const AppState& state, std::string instance_id, records::ModUpdateInfo update) {
  // The context carries no catalogue client, so the new file has to be described by `update`
  // itself. The temporary context lives until the awaited call has finished.
  co_return co_await mods::update_mod(mods_context(state), std::move(instance_id), std::move(update));
}

}  // namespace orv::app::commands
