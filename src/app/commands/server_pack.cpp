#include "app/commands/server_pack.hpp"

#include "base/log.hpp"
#include "base/os_error.hpp"
#include "core/curseforge/client.hpp"
#include "core/download/batch.hpp"
#include "core/modpack/install.hpp"
#include "core/modpack/server_pack.hpp"
#include "core/runtime/blocking.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace orv::app::commands {

namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kLog = "orvik_vamon_lib::commands::curseforge";

}  // namespace

Task<void> download_curseforge_server_pack(const AppState& state, std::uint64_t mod_id,
                                           std::uint64_t server_pack_file_id, std::string dest_path,
                                           Channel<records::DownloadProgress> channel) {
  const records::CurseForgeFile file = co_await state.curseforge.get_mod_file(mod_id, server_pack_file_id);
  if (!file.download_url || file.download_url->empty()) throw Error("Server Pack hat keinen öffentlichen Download-Link");
  const std::string url = *file.download_url;
  const std::string failed = "Server Pack Download fehlgeschlagen: " + url;
  if (!core::modpack::pack_url_allowed(core::modpack::PackSource::curseforge, url, state.endpoints)) {
    log::warn(kLog, "server pack from an address that is not allowed: {}", url);
    throw Error(failed);
  }
  std::optional<std::string> sha1 = core::curseforge::curseforge_file_sha1(file);
  if (sha1) std::transform(sha1->begin(), sha1->end(), sha1->begin(), [](unsigned char c) { return std::tolower(c); });

  const stdfs::path dest(dest_path);
  auto make_parent = [&dest] {
    std::error_code ec;
    if (dest.has_parent_path()) stdfs::create_directories(dest.parent_path(), ec);
    return ec;
  };
  const std::error_code ec = co_await core::runtime::spawn_blocking(make_parent);
  if (ec) throw Error("Verzeichnis konnte nicht erstellt werden: " + os_error_text(ec));

  auto download = [&](core::download::ProgressSender progress) -> Task<core::download::BatchOutcome> {
    std::vector<records::DownloadTask> tasks{{.url = url,
                                              .dest = dest,
                                              .expected_sha1 = std::move(sha1),
                                              .expected_sha256 = std::nullopt,
                                              .expected_size = std::nullopt}};
    co_return co_await core::download::download_all(state.downloader, std::move(tasks), std::move(progress));
  };
  const core::download::BatchOutcome outcome =
      co_await run_with_progress(std::move(channel), default_channel_queue, download);
  if (!outcome.failures.empty()) throw Error(failed);
  log::info(kLog, "download_curseforge_server_pack: gespeichert unter '{}'", dest_path);
}

Task<std::vector<std::string>> strip_client_mods_from_server_pack(std::string zip_path,
                                                                   Channel<records::StripProgress> channel) {
  auto job = [path = stdfs::path(zip_path), channel] {
    return core::modpack::strip_client_mods(
        path, [&channel](const records::StripProgress& record) { channel.send_blocking(record); });
  };
  co_return co_await core::runtime::spawn_blocking(job);
}

}  // namespace orv::app::commands
