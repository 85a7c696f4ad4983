/*
 * Turns an instance's game version and loader name into an installed version, answered as its
 * parsed version file. install_loader_for_instance picks a route by the loader string, after
 * computing one id that names the lock and, on the installer routes, the version folder looked for
 * and loaded. Those routes install the plain game first, outside the lock, then hold the lock
 * while the jar is fetched, run and its result loaded. The profile route takes the lock and leaves
 * the rest to install_loader_profile. Failures travel as exceptions to the entry function, which
 * puts the loader or game version before their text.
 */
#include "core/loader/instance_install.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"
#include "base/log.hpp"
#include "base/os_error.hpp"
#include "base/text.hpp"
#include "core/archive/zip_reader.hpp"
#include "core/download/batch.hpp"
#include "core/http/request.hpp"
#include "core/java/scan.hpp"
#include "core/loader/answers.hpp"
#include "core/loader/installer.hpp"
#include "core/loader/legacy_forge.hpp"
#include "core/loader/profile.hpp"
#include "core/loader/version_ids.hpp"
#include "core/runtime/blocking.hpp"
#include "core/version/errors.hpp"
#include "core/version/fetch.hpp"
#include "core/version/inherit.hpp"
#include "core/version/paths.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <system_error>

namespace orv::core::loader {

namespace {

namespace stdfs = std::filesystem;
using runtime::spawn_blocking;
using runtime::Task;
using version::download_failed;
using version::VersionJson;

// The longest answer taken for a published SHA-1 ("<40 hex digits>", maybe a file name).
constexpr std::size_t kMaxSha1Answer = 4096;

// Any string but the first three answers "NeoForge", so callers use this only after is_mod_loader
// has ruled the plain game out.
std::string_view display_name(std::string_view loader) {
  return loader == "fabric"  ? "Fabric"
         : loader == "quilt" ? "Quilt"
         : loader == "forge" ? "Forge"
                             : "NeoForge";
}

// Both versions end up in file paths, such as the jar's name under tmp, so they are checked before
// a path is built from them.
void check_plain(std::string_view what, const std::string& value) {
  if (!fs::is_plain_name(value)) throw download_failed(fmt::format("{} is not a plain name: {}", what, value));
}

// Tests presence only: the content is not read, and a stat that fails for whatever reason, a
// denied folder included, counts as absent.
bool version_file_exists(const stdfs::path& data_dir, const std::string& id) {
  struct stat seen {};
  return ::stat(version::version_file_path(data_dir / "versions", id, ".json").c_str(), &seen) == 0;
}

// The lambda refers to the caller's data_dir and id, so both must live until the await ends;
// callers await this call at once, which keeps them alive.
Task<VersionJson> load_installed(const stdfs::path& data_dir, const std::string& id) {
  auto load = [&] { return version::load_version_json(data_dir, id); };
  co_return co_await spawn_blocking(load);
}

// The SHA-1 the Maven publishes beside `url`, lower-cased; nothing when it cannot be had.
Task<std::optional<std::string>> published_sha1(const http::HttpClient& http, const std::string& url) {
  std::string answer;
  try {
    // A failed fetch is logged and becomes nullopt here, so the caller decides what a missing
    // digest means.
    answer = co_await version::fetch_body(http, url + ".sha1", "installer checksum: ", kMaxSha1Answer);
  } catch (const std::exception& e) {
    log::warn(detail::kLog, "no SHA-1 for {}: {}", url, e.what());
    co_return std::nullopt;
  }
  // For an answer of "<digest>  forge.jar", the cut at the first blank leaves the digest alone;
  // with no blank, find_first_of gives npos and the whole text stays. Trimming comes first because
  // a leading blank would make the cut leave nothing.
  std::string_view digest = text::trim(answer);
  digest = digest.substr(0, digest.find_first_of(" \t\r\n"));
  std::string sha1(digest);
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char holding a non-ASCII byte can have.
  std::transform(sha1.begin(), sha1.end(), sha1.begin(), [](unsigned char c) { return std::tolower(c); });
  // An HTML page sent with a success status ends here: its first word, such as "<html>", is no
  // digest.
  if (!version::is_sha1_hex(sha1)) {
    log::warn(detail::kLog, "the SHA-1 published for {} is not one", url);
    co_return std::nullopt;
  }
  co_return sha1;
}

// Downloads the installer into <data dir>/tmp, checked by its published SHA-1 (a copy
// already there with that digest is kept), and makes sure it opens as a zip archive.
Task<stdfs::path> fetch_installer(const stdfs::path& data_dir, const version::InstallServices& services,
                                  std::string_view loader, const std::string& loader_version,
                                  download::ProgressSender progress) {
  const std::string failed = fmt::format("Failed to download {} installer", display_name(loader));
  const std::string url = forge_installer_url(services.endpoints, loader, loader_version);
  const stdfs::path dest = data_dir / "tmp" / forge_installer_name(loader, loader_version);

  const auto sha1 = co_await published_sha1(services.http, url);
  // Without a published digest the jar is not downloaded at all, and the player reads the same
  // text as for a failed download.
  if (!sha1) throw download_failed(failed);
  auto make_tmp = [&] {
    std::error_code ec;
    stdfs::create_directories(dest.parent_path(), ec);
    if (ec) throw Error(fmt::format("IO error: {}: {}", dest.parent_path().string(), os_error_text(ec)));
  };
  co_await spawn_blocking(make_tmp);

  records::DownloadTask task;
  task.url = url;
  task.dest = dest;
  task.expected_sha1 = *sha1;
  std::vector<records::DownloadTask> tasks{std::move(task)};
  const download::BatchOutcome outcome =
      co_await download::download_all(services.downloader, std::move(tasks), std::move(progress));
  // The batch held one task, so an entry in failures is the jar itself; its cause is not carried
  // into the message.
  if (!outcome.failures.empty()) throw download_failed(failed);

  auto check_zip = [&] {
    try {
      archive::ZipReader zip(dest);
      // Opening is not enough, as an archive may hold no entries. This error is thrown inside the
      // try, so the handler below wraps it like an open failure: "... installer is not a zip
      // archive: invalid Zip archive: no entries".
      if (!zip.next()) throw Error("invalid Zip archive: no entries");
    } catch (const std::exception& e) {
      throw download_failed(fmt::format("{} installer is not a zip archive: {}", display_name(loader), e.what()));
    }
  };
  co_await spawn_blocking(check_zip);
  co_return dest;
}

// The java program of the newest runtime in the java folder.
Task<stdfs::path> installer_java(const stdfs::path& data_dir, const platform::OsInfo& os, std::string_view loader) {
  const auto installs = co_await java::scan_java_installs(data_dir, os);
  const auto newest = java::newest_java_install(installs);
  if (!newest) throw Error(fmt::format("Java not found: No Java found for {} installer", display_name(loader)));
  co_return stdfs::path(newest->path);
}

Task<void> run_installer(const stdfs::path& data_dir, const version::InstallServices& services,
                         std::string_view loader, const stdfs::path& installer) {
  // Java is looked up first, so a machine without one fails before the profiles file is made. That
  // file must be in place before the installer starts.
  const stdfs::path java = co_await installer_java(data_dir, services.os, loader);
  co_await ensure_launcher_profiles(data_dir);
  co_await run_forge_installer(java, installer, data_dir);
}

Task<VersionJson> install_neoforge(stdfs::path data_dir, stdfs::path instance_dir, InstanceLoader instance,
                                   const std::string& id, version::InstallServices services,
                                   LoaderInstallLocks& locks, download::ProgressSender progress) {
  // The game is installed before the lock is taken, so installs waiting on the same loader id are
  // not held up by it. The sender is passed as a copy because the jar's download still needs it.
  co_await version::install_version(data_dir, std::move(instance_dir), instance.game_version, services, progress);
  auto turn = co_await locks.lock(id);
  // This must be asked after the lock is held: a launch that waited its turn then sees the file
  // the earlier one left and skips the installer.
  if (!version_file_exists(data_dir, id)) {
    const stdfs::path installer =
        co_await fetch_installer(data_dir, services, instance.loader, *instance.loader_version, std::move(progress));
    co_await run_installer(data_dir, services, instance.loader, installer);
  }
  co_return co_await load_installed(data_dir, id);
}

Task<VersionJson> install_forge(stdfs::path data_dir, stdfs::path instance_dir, InstanceLoader instance,
                                const std::string& id, version::InstallServices services, LoaderInstallLocks& locks,
                                download::ProgressSender progress) {
  co_await version::install_version(data_dir, std::move(instance_dir), instance.game_version, services, progress);
  auto turn = co_await locks.lock(id);
  // Unlike the NeoForge route, the jar is fetched before the version file is looked for, because
  // only its content tells a legacy installer from a modern one.
  const stdfs::path installer =
      co_await fetch_installer(data_dir, services, instance.loader, *instance.loader_version, progress);
  bool legacy = false;
  try {
    auto test = [&] { return is_legacy_forge_installer(installer); };
    legacy = co_await spawn_blocking(test);
  } catch (const std::exception&) {
    // is_legacy_forge_installer answers false for its own read failures, so this covers a failure
    // of the blocking call around it; the jar is then treated as modern.
    legacy = false;
  }
  if (legacy) {
    co_return co_await install_legacy_forge(installer, data_dir, instance.game_version, id, std::move(services),
                                            std::move(progress));
  }
  // Nothing on the modern path downloads with this sender any more, so it is let go before the
  // installer runs.
  progress.reset();
  if (!version_file_exists(data_dir, id)) co_await run_installer(data_dir, services, instance.loader, installer);
  co_return co_await load_installed(data_dir, id);
}

Task<VersionJson> install_profile(stdfs::path data_dir, stdfs::path instance_dir, InstanceLoader instance,
                                  const std::string& id, version::InstallServices services, LoaderInstallLocks& locks,
                                  download::ProgressSender progress) {
  const std::string& meta = instance.loader == "fabric" ? services.endpoints.fabric_meta : services.endpoints.quilt_meta;
  // The address is built before services is moved below, since meta refers into it. An instance
  // that is not "fabric" is Quilt here, the other loaders having been sent elsewhere.
  std::string url = loader_profile_url(meta, instance.game_version, *instance.loader_version);
  auto turn = co_await locks.lock(id);
  // Awaiting here, rather than handing the task back, keeps turn alive, and so the lock held,
  // until the profile is installed.
  co_return co_await install_loader_profile(std::move(data_dir), std::move(instance_dir), instance.game_version,
                                            std::move(url), std::move(services), std::move(progress));
}

}  // namespace

// The same name serves for the file in tmp and for the last part of the address.
std::string forge_installer_name(std::string_view loader, std::string_view loader_version) {
  return fmt::format("{}-{}-installer.jar", loader == "forge" ? "forge" : "neoforge", loader_version);
}

std::string forge_installer_url(const http::Endpoints& endpoints, std::string_view loader,
                                std::string_view loader_version) {
  // Name and version are encoded one by one, so the slashes added below remain the only separators
  // meant. Forge 1.20.1-47.2.0 gives ".../forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar".
  const std::string name = http::path_segment(forge_installer_name(loader, loader_version));
  const std::string version = http::path_segment(loader_version);
  if (loader == "forge") return endpoints.forge_maven + "/net/minecraftforge/forge/" + version + "/" + name;
  return endpoints.neoforge_maven + "/releases/net/neoforged/neoforge/" + version + "/" + name;
}

Task<VersionJson> install_loader_for_instance(stdfs::path data_dir, stdfs::path instance_dir, InstanceLoader instance,
                                              version::InstallServices services, LoaderInstallLocks& locks,
                                              download::ProgressSender progress) {
  // This stands outside the try blocks, so its error keeps its own text without "Failed to
  // install". A loader without a version is stopped here, which is what lets later code
  // dereference loader_version untested.
  const std::string id = instance_version_id(instance.loader, instance.loader_version, instance.game_version);
  std::string failure;
  if (!is_mod_loader(instance.loader)) {
    try {
      check_plain("game version", instance.game_version);
      // The await has to be inside the try, or failures of the install would pass the handler by.
      // The game version is passed without a move because the handler still puts it in its text.
      co_return co_await version::install_version(std::move(data_dir), std::move(instance_dir), instance.game_version,
                                                  std::move(services), std::move(progress));
    } catch (const std::exception& e) {
      failure = fmt::format("Failed to install {}: {}", instance.game_version, e.what());
    }
    throw Error(failure);
  }

  try {
    check_plain("game version", instance.game_version);
    check_plain("loader version", *instance.loader_version);
    if (instance.loader == "neoforge")
      co_return co_await install_neoforge(std::move(data_dir), std::move(instance_dir), instance, id,
                                          std::move(services), locks, std::move(progress));
    if (instance.loader == "forge")
      co_return co_await install_forge(std::move(data_dir), std::move(instance_dir), instance, id,
                                       std::move(services), locks, std::move(progress));
    // instance is copied into each route, not moved, since the handler reads instance.loader
    // afterwards.
    co_return co_await install_profile(std::move(data_dir), std::move(instance_dir), instance, id, std::move(services),
                                       locks, std::move(progress));
  } catch (const std::exception& e) {
    failure = fmt::format("Failed to install {}: {}", display_name(instance.loader), e.what());
  }
  throw Error(failure);
}

}  // namespace orv::core::loader
