#pragma once
// Modpacks as instances: a Modrinth pack installed as a new instance, and the steps a
// pack update shares with it (the archive in `tmp`, the allowed origins, the pack file
// tasks, the CurseForge file metadata in groups).
//
//   auto archive = co_await download_pack_archive(ctx, PackSource::modrinth, url, progress);
//   auto pack = co_await read_mrpack_index_blocking(archive.path());
//   ...
//   // archive's destructor removes the file, on every path

#include "core/curseforge/client.hpp"
#include "core/download/manager.hpp"
#include "core/download/progress.hpp"
#include "core/http/client.hpp"
#include "core/http/endpoints.hpp"
#include "core/launch/running.hpp"
#include "core/modpack/mrpack.hpp"
#include "core/modpack/pack_archive.hpp"
#include "core/modrinth/client.hpp"
#include "core/runtime/task.hpp"
#include "db/pool.hpp"
#include "records/curseforge.hpp"
#include "records/download.hpp"
#include "records/instance_args.hpp"
#include "records/loader.hpp"
#include "records/results.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::core::modpack {

namespace stdfs = std::filesystem;

// The log target of the modpack commands.
inline constexpr std::string_view log_target = "orvik_vamon_lib::commands::modpack";

// The room of a modpack command's progress queue.
inline constexpr std::size_t pack_progress_queue = 64;
// A checked pack archive is walked by this many jobs at once while its files download.
inline constexpr std::size_t override_walks = 4;
// CurseForge file metadata is asked for this many files at once.
inline constexpr std::size_t curseforge_metadata_group = 10;

// What the modpack operations work on: references into the shared state.
struct PackContext {
  db::Pool& db;
  const stdfs::path& data_dir;
  download::Downloader downloader;
  const http::Endpoints& endpoints;
  const modrinth::ModrinthClient& modrinth;
  const curseforge::CurseForgeClient& curseforge;
  const launch::RunningInstances& running;
};

enum class PackSource { modrinth, curseforge };

// Whether `url` may be fetched for a pack of `source`: a Modrinth pack and its files from
// the endpoints' Modrinth pack origins only, a CurseForge pack and its files over https
// from any host, or from one of the endpoints' extra CurseForge origins. Scheme and host
// compare without regard to case; a port must match when the origin names one.
bool pack_url_allowed(PackSource source, std::string_view url, const http::Endpoints& endpoints);

// A new name in the data directory's `tmp` (made with its parents): a random UUID, with
// ".<extension>" when one is given. What is at the name when the guard goes is removed
// (a file, or a folder with everything in it), on every path.
class ScratchPath {
 public:
  ScratchPath() = default;
  ScratchPath(const stdfs::path& data_dir, std::string_view extension);
  ScratchPath(ScratchPath&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  ScratchPath& operator=(ScratchPath&& other) noexcept;
  ScratchPath(const ScratchPath&) = delete;
  ScratchPath& operator=(const ScratchPath&) = delete;
  ~ScratchPath() { remove(); }

  const stdfs::path& path() const { return path_; }
  // Removes it now; errors are ignored.
  void remove() noexcept;

 private:
  stdfs::path path_;
};

// Downloads a pack archive to a new scratch name in `tmp` ("mrpack" or "zip"), with
// progress on `progress`. Throws "Modpack-Download fehlgeschlagen: <url>" when the
// download fails or `url` is not allowed for the source (then nothing is fetched).
runtime::Task<ScratchPath> download_pack_archive(PackContext ctx, PackSource source, std::string url,
                                                 download::ProgressSender progress);

// The download tasks of a pack's files, in order, below `dir`, and how many were refused
// for their address.
struct PackTasks {
  std::vector<records::DownloadTask> tasks;
  std::size_t refused = 0;
  // The target and the words of the warning "<command>: N <words>" for failed downloads.
  std::string_view log_target = modpack::log_target;
  std::string_view failed_words = "Dateien konnten nicht heruntergeladen werden";
};

// One Modrinth pack file as a task below `dir`, or none: a file the client does not
// install, one without an address, one whose path would leave `dir`. The folders on the
// way are made (links there replaced), so this blocks. The SHA-1 is lower-cased.
std::optional<records::DownloadTask> mrpack_file_to_download_task(const MrpackFile& file, const stdfs::path& dir);
// Every file of the index that maps to a task and whose first address is allowed; the
// others by address are counted and logged one by one. Blocks.
PackTasks collect_mrpack_download_tasks(const std::vector<MrpackFile>& files, const stdfs::path& dir,
                                        const http::Endpoints& endpoints);

// One CurseForge file as a task into `mods_dir`, or none: no download address, or a file
// name that is not one plain name.
std::optional<records::DownloadTask> curseforge_file_to_download_task(const records::CurseForgeFile& file,
                                                                      const stdfs::path& mods_dir);
PackTasks collect_curseforge_download_tasks(const std::vector<records::CurseForgeFile>& files,
                                            const stdfs::path& mods_dir, const http::Endpoints& endpoints);

// The metadata of every (project id, file id), asked in consecutive groups of
// `curseforge_metadata_group` at once. A failed query drops its file, and its error's text
// goes to `on_failure` (when given) once its group has ended, in the group's order; the
// answers keep the order of `ids`.
runtime::Task<std::vector<records::CurseForgeFile>> fetch_curseforge_files(
    const curseforge::CurseForgeClient& client, std::vector<std::pair<std::uint64_t, std::uint64_t>> ids,
    std::function<void(const std::string&)> on_failure = {});

// Fetches `tasks` into place; answers how many failed, with the warning
// "<command>: N Dateien konnte nicht heruntergeladen werden" when any did (and the
// same for files refused by address).
runtime::Task<std::size_t> download_pack_files(PackContext ctx, std::string_view command, PackTasks tasks,
                                               download::ProgressSender progress);

// Fetches `tasks` into place and writes the pack's overrides into `target` from
// `archive`: those that share no path with a pack file while the files download, the
// others after, so an override replaces a pack file of its path. Write failures are
// logged; failed files counted as download_pack_files does. With `check_folders` (the
// override folders `overrides` were listed for by list_override_headers) the walk that
// writes the first overrides checks the whole archive too, and a damaged archive fails
// this once the downloads have ended.
runtime::Task<void> install_pack_contents(PackContext ctx, std::string_view command, PackTasks tasks,
                                          const stdfs::path& target, const stdfs::path& archive,
                                          std::vector<OverrideFile> overrides, download::ProgressSender progress,
                                          std::vector<std::string> check_folders = {});

// The instance's final name: `name` trimmed and checked; when an instance or a folder in
// `instances` has it, with " (<8 hex digits>)" appended, checked again. A failed query
// counts as no clash.
runtime::Task<std::string> new_pack_instance_name(db::Pool& db, const stdfs::path& data_dir, std::string_view name);

struct InstallModpackRequest {
  std::string name;
  std::string download_url;
  std::optional<std::string> icon_url;
  std::optional<std::string> project_id;
  std::optional<std::string> version_id;
};

// Downloads the Modrinth pack and reads its index, makes a new instance (row, then
// folder; a failed folder removes the row again), fetches the pack's files into it while
// it checks the archive and writes the overrides, writes the overrides of a pack file's
// path over it and answers the new instance. A damaged archive removes the instance's
// folder and row again. Nothing is left in `tmp`.
runtime::Task<records::Instance> install_modpack(PackContext ctx, InstallModpackRequest req,
                                                 download::ProgressSender progress);

struct InstallCurseForgePackRequest {
  std::string name;
  std::string download_url;
  std::optional<std::string> icon_url;
  std::optional<std::uint64_t> project_id;
  std::optional<std::uint64_t> file_id;
};

// The log target of the CurseForge commands.
inline constexpr std::string_view curseforge_log_target = "orvik_vamon_lib::commands::curseforge";

// The Forge version of a pack's "<game>-<forge>": the first of `versions` (fetched for
// the game version) that begins with it, else `version` itself.
std::string complete_forge_version(const std::vector<records::LoaderVersion>& versions, std::string version);

// Downloads and reads the CurseForge pack, completes its Forge version from the Forge
// list at `forge_maven` (a failed list keeps the manifest's), makes a new instance (row,
// then folder; a failed folder removes the row again), resolves the required files'
// metadata in groups, fetches those with a download address into `mods`, writes the
// overrides and answers the new instance. Nothing is left in `tmp`.
runtime::Task<records::Instance> install_curseforge_modpack(PackContext ctx, const http::HttpClient& http,
                                                            std::string forge_maven, InstallCurseForgePackRequest req,
                                                            download::ProgressSender progress);

}  // namespace orv::core::modpack
