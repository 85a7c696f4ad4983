/*
 * Builds the services the commands share, passing one HTTP client to the downloader and both
 * catalogue clients before the record is put together.
 */
#include "app/state.hpp"

#include "app/fatal.hpp"
#include "platform/data_dir.hpp"

namespace orv::app {

namespace {
core::http::HttpClient build_http(const core::http::ClientSettings& settings) {
  try {
    return core::http::HttpClient(settings);
  } catch (const std::exception& e) {
    throw fatal_with_cause("Failed to build HTTP client", e);
  }
}
}  // namespace

std::shared_ptr<AppState> AppState::create(db::PoolPtr db, std::filesystem::path data_dir,
                                           StateOptions options) {
  // The services that need the client or the endpoints are built as locals first, because the
  // initialiser below moves both away. Using `http` or `options.endpoints` after that point would
  // read a moved-from object.
  auto http = build_http(options.http);
  auto downloader = std::make_shared<core::download::DownloadManager>(http);
  core::modrinth::ModrinthClient modrinth(http, options.endpoints.modrinth_api, options.cache_clock);
  core::curseforge::CurseForgeClient curseforge(http, options.endpoints, std::nullopt, options.cache_clock);
  // An empty `downloads_dir` is replaced by the platform's lookup here, so the stored function can
  // be called without testing it.
  return std::make_shared<AppState>(AppState{
      .http = std::move(http),
      .endpoints = std::move(options.endpoints),
      .downloader = std::move(downloader),
      .modrinth = std::move(modrinth),
      .curseforge = std::move(curseforge),
      .db = std::move(db),
      .data_dir = std::move(data_dir),
      .running = core::launch::make_running_instances(),
      .accounts = std::make_shared<core::auth::AccountLocks>(),
      .java_downloads = std::make_shared<core::java::JavaDownloadLocks>(),
      .loader_installs = std::make_shared<core::loader::LoaderInstallLocks>(),
      .downloads_dir = options.downloads_dir ? std::move(options.downloads_dir) : platform::user_downloads_dir,
  });
}

}  // namespace orv::app
