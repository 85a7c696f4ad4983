#pragma once
// AppState: the long-lived services the commands share, built once by the set-up hook
// and handed to every command that takes the state, by const reference, on any thread.
// Its members hold their own locks or are immutable; nobody locks the record itself.

#include "core/auth/accounts.hpp"
#include "core/cache/ttl_cache.hpp"
#include "core/curseforge/client.hpp"
#include "core/download/manager.hpp"
#include "core/http/client.hpp"
#include "core/http/endpoints.hpp"
#include "core/http/settings.hpp"
#include "core/java/download.hpp"
#include "core/launch/running.hpp"
#include "core/loader/instance_install.hpp"
#include "core/modrinth/client.hpp"
#include "db/pool.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace orv::app {

// Where the user's browser saves downloads, or nothing when the system names no such folder.
using DownloadsDir = std::function<std::optional<std::filesystem::path>()>;

struct StateOptions {
  core::http::ClientSettings http;  // the user agent "Orvikan/0.0.1 (...)" and time-outs
  core::http::Endpoints endpoints;  // every service address; tests move them to loopback
  core::cache::Clock cache_clock;   // the catalogue caches' time; empty: the steady clock
  DownloadsDir downloads_dir;       // the user's Downloads folder; empty: the platform's
};

struct AppState {
  // Builds the members in this order: the HTTP client, the download service, the two
  // catalogue clients (the CurseForge one without an API key), then takes the pool and
  // the data directory and starts an empty running-games table, account locks, Java
  // download locks and loader install locks, and takes the Downloads folder's source. No
  // file or network work. Throws FatalStop "Failed to build HTTP client: <cause>".
  static std::shared_ptr<AppState> create(db::PoolPtr db, std::filesystem::path data_dir,
                                          StateOptions options = {});

  core::http::HttpClient http;
  core::http::Endpoints endpoints;
  std::shared_ptr<core::download::DownloadManager> downloader;
  core::modrinth::ModrinthClient modrinth;
  core::curseforge::CurseForgeClient curseforge;
  db::PoolPtr db;
  std::filesystem::path data_dir;
  core::launch::RunningInstances running;
  // One refresh per account at a time, one poll per device code (core/auth/accounts.hpp).
  std::shared_ptr<core::auth::AccountLocks> accounts;
  // One runtime download per Java major at a time (core/java/download.hpp).
  std::shared_ptr<core::java::JavaDownloadLocks> java_downloads;
  // One install per loader version at a time (core/loader/instance_install.hpp).
  std::shared_ptr<core::loader::LoaderInstallLocks> loader_installs;
  // Where manual CurseForge downloads are looked for (blocking: it may read a file).
  DownloadsDir downloads_dir;
};

}  // namespace orv::app
