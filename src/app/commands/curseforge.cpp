/*
 * Forwards catalogue queries to the CurseForge client and brings files into an instance in two
 * ways: by downloading them, or by copying one found in the downloads folder. Both ways build the
 * same ModFileDownload and ask mod_destination for the target before any bytes move. Whole
 * modpacks go to the modpack core instead. Downloads and pack installs report through
 * run_with_progress; the copy has no progress channel.
 */
#include "app/commands/curseforge.hpp"

#include "base/log.hpp"
#include "core/curseforge/classes.hpp"
#include "core/http/endpoints.hpp"
#include "core/modpack/install.hpp"
#include "core/mods/installed.hpp"
#include "core/runtime/blocking.hpp"

#include <system_error>

namespace orv::app::commands {

namespace {

namespace mods = core::mods;
namespace stdfs = std::filesystem;

constexpr std::string_view kLog = "orvik_vamon_lib::commands::curseforge";

// Positional initialisers: their order must match the members of ModsContext.
mods::ModsContext mods_context(const AppState& state) { return {*state.db, state.data_dir, state.downloader}; }

// The row's values of a CurseForge file: the ids in decimal, no SHA-512.
mods::ModFileDownload curseforge_file(std::string instance_id, std::uint64_t mod_id, std::uint64_t file_id,
                                      std::string filename) {
  // Mod 1234 with file 56 gives project_id "1234" and version_id "56". instance_id is copied
  // because the last initialiser reads it again for the error text; moving it here would leave a
  // gap in that message. The address and SHA-1 start out unset, and a caller that has them fills
  // them in.
  return {.instance_id = instance_id,
          .project_id = std::to_string(mod_id),
          .version_id = std::to_string(file_id),
          .filename = std::move(filename),
          .download_url = {},
          .sha1 = std::nullopt,
          .sha512 = std::nullopt,
          .source = "curseforge",
          .instance_missing = "Instanz " + instance_id + " nicht gefunden"};
}

}  // namespace

Task<records::CurseForgeSearchResponse> search_curseforge(const AppState& state,
                                                          records::CurseForgeSearchParams params) {
  co_return co_await state.curseforge.search_mods(std::move(params));
}

Task<records::CurseForgeMod> get_curseforge_mod(const AppState& state, std::uint64_t mod_id) {
  co_return co_await state.curseforge.get_mod(mod_id);
}

Task<std::vector<records::CurseForgeFile>> get_curseforge_files(const AppState& state, std::uint64_t mod_id,
                                                                std::string game_version, std::string loader) {
  co_return co_await state.curseforge.get_mod_files(mod_id, std::move(game_version), std::move(loader));
}

Task<records::CurseForgeFile> get_curseforge_file(const AppState& state, std::uint64_t mod_id, std::uint64_t file_id) {
  // Both ids have the same integer type, so swapping them would still compile; the mod comes
  // first.
  co_return co_await state.curseforge.get_mod_file(mod_id, file_id);
}

Task<records::InstalledMod> install_curseforge_file(const AppState& state, std::string instance_id,
                                                    std::uint64_t mod_id, std::uint64_t file_id, std::string filename,
                                                    std::string download_url, std::optional<std::string> sha1,
                                                    Channel<records::DownloadProgress> channel) {
  mods::ModFileDownload file = curseforge_file(std::move(instance_id), mod_id, file_id, std::move(filename));
  file.download_url = std::move(download_url);
  // May stay unset, in which case the download has no hash from the catalogue, as SHA-512 is unset
  // for CurseForge files too.
  file.sha1 = std::move(sha1);
  const auto ctx = mods_context(state);
  // Reads `file`, so it must come before the lambda that moves `file` away.
  stdfs::path dest = co_await mods::mod_destination(ctx, file);
  // Runs once at most, as it moves `file` and `dest` out. The references stay valid because this
  // coroutine waits for the task below.
  auto download = [&](core::download::ProgressSender progress) {
    return mods::download_mod_file(ctx, std::move(file), std::move(dest), std::move(progress));
  };
  co_return co_await run_with_progress(std::move(channel), mods::install_progress_queue, download);
}

Task<bool> import_curseforge_download(const AppState& state, std::string instance_id, std::uint64_t mod_id,
                                      std::uint64_t file_id, std::string filename) {
  // The name comes from the caller and is checked before it becomes part of a path. Joining an
  // absolute path with `/` would otherwise drop the downloads folder altogether.
  mods::check_file_name(filename);
  auto find_downloads = [&state] { return state.downloads_dir(); };
  // The folder lookup runs as a blocking job. No folder at all is an error, whereas a folder
  // without the file is an ordinary `false`.
  const std::optional<stdfs::path> downloads = co_await core::runtime::spawn_blocking(find_downloads);
  if (!downloads) throw Error("Downloads-Ordner nicht gefunden");
  stdfs::path source = *downloads / filename;
  auto present = [&source] {
    // The error_code overload keeps a missing file from throwing, so it turns into `false` here.
    std::error_code ec;
    return stdfs::exists(stdfs::status(source, ec));
  };
  // Leaves before the instance or its destination is looked at, so `false` means only that the
  // file is not there yet and the call can be repeated.
  if (!co_await core::runtime::spawn_blocking(present)) co_return false;

  // filename is copied because the log line at the end still needs it. The address stays empty, as
  // the bytes come from `source`.
  mods::ModFileDownload file = curseforge_file(std::move(instance_id), mod_id, file_id, filename);
  const auto ctx = mods_context(state);
  stdfs::path dest = co_await mods::mod_destination(ctx, file);
  co_await mods::copy_mod_file(ctx, std::move(file), std::move(source), std::move(dest));
  log::info(kLog, "import_curseforge_download: '{}' importiert", filename);
  co_return true;
}

Task<records::Instance> install_curseforge_modpack(const AppState& state, std::string name, std::string download_url,
                                                   std::optional<std::string> icon_url,
                                                   std::optional<std::uint64_t> project_id,
                                                   std::optional<std::uint64_t> file_id,
                                                   Channel<records::DownloadProgress> channel) {
  namespace modpack = core::modpack;
  // The two ids are optional and are passed on as they come, so a pack can be installed without
  // them.
  modpack::InstallCurseForgePackRequest req{.name = std::move(name),
                                            .download_url = std::move(download_url),
                                            .icon_url = std::move(icon_url),
                                            .project_id = project_id,
                                            .file_id = file_id};
  // Seven positional values that must keep the member order of PackContext. Both catalogue clients
  // go in, and the context is a named local because the job refers to it until it ends.
  const modpack::PackContext ctx{*state.db,      state.data_dir,   state.downloader, state.endpoints,
                                 state.modrinth, state.curseforge, state.running};
  // Moves `req` out, so the job can be started only once. The Forge Maven address is passed
  // separately, next to the HTTP client.
  auto job = [&](core::download::ProgressSender progress) {
    return modpack::install_curseforge_modpack(ctx, state.http, state.endpoints.forge_maven, std::move(req),
                                               std::move(progress));
  };
  co_return co_await run_with_progress(std::move(channel), modpack::pack_progress_queue, job);
}

std::string curseforge_download_url(const core::http::Endpoints& endpoints, std::string slug, std::uint32_t class_id,
                                    std::uint64_t file_id) {
  // class_id comes before file_id; both are integers that convert silently, so a swap would
  // compile and give a wrong address.
  return core::curseforge::download_page_url(endpoints.curseforge_site, slug, class_id, file_id);
}

}  // namespace orv::app::commands
