/*
 * Installs a modpack as a new instance: it checks the archive's address, downloads the archive to
 * a scratch name, reads its index or manifest, creates the instance's row and folder, then fetches
 * the pack's files while overrides are unpacked. install_modpack may start from an index read
 * while the archive still arrives, and confirms it against the complete archive later;
 * install_curseforge_modpack waits for the whole archive, then asks for file metadata in groups.
 * Spawned coroutines report through an event plus a stored exception pointer. Where such a
 * coroutine refers to a caller's locals, the caller has to wait for the event before it leaves, on
 * failure too.
 */
#include "core/modpack/install.hpp"

#include "base/error.hpp"
#include "base/file_inside.hpp"
#include "base/fs.hpp"
#include "base/log.hpp"
#include "base/os_error.hpp"
#include "base/text.hpp"
#include "core/download/batch.hpp"
#include "core/instance/folders.hpp"
#include "core/instance/names.hpp"
#include "core/instance/record.hpp"
#include "core/instance/steps.hpp"
#include "core/loader/lists.hpp"
#include "core/modpack/cf_manifest.hpp"
#include "core/modpack/pack_archive.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/blocking_fs.hpp"
#include "core/runtime/event.hpp"
#include "db/queries/instance.hpp"
#include "records/json/write.hpp"

#include <curl/curl.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <set>
#include <system_error>

namespace orv::core::modpack {

namespace {

using runtime::spawn_blocking;
using runtime::Task;

// scheme://host[:port] of an address, lower-cased, or nothing when it does not parse.
struct Origin {
  std::string scheme;
  std::string host;
  std::string port;  // empty when the address names none
};

// Path, query and user name play no part in the result. Scheme HTTPS, host CDN.Example and port
// 8443 come out as "https", "cdn.example" and "8443"; without a port in the address the port stays
// empty, as no default is filled in.
std::optional<Origin> origin_of(std::string_view url) {
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  std::optional<Origin> out;
  // curl wants a terminated string, which a string_view does not promise.
  const std::string text(url);
  // With no flags set, curl refuses an address without a scheme or with a scheme it does not
  // support, so such an address ends up with no origin.
  if (curl_url_set(u, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
    auto part = [&](CURLUPart which) -> std::optional<std::string> {
      char* value = nullptr;
      // A missing part is reported as an error code too; that is how an address without a port
      // gets here.
      if (curl_url_get(u, which, &value, 0) != CURLUE_OK || !value) return std::nullopt;
      std::string s(value);
      // The text belongs to curl's allocator, so it is copied first and then given back with
      // curl_free.
      curl_free(value);
      return s;
    };
    auto scheme = part(CURLUPART_SCHEME);
    auto host = part(CURLUPART_HOST);
    if (scheme && host && !host->empty())
      out = Origin{text::ascii_lower(*scheme), text::ascii_lower(*host), part(CURLUPART_PORT).value_or("")};
  }
  // Reached on the failing paths too, since nothing after curl_url() succeeds returns early.
  curl_url_cleanup(u);
  return out;
}

// All three parts must be equal, the port as text: an entry that spells out 443 does not match an
// address that leaves the port away. An entry that does not parse matches nothing.
bool origin_matches(const Origin& url, std::string_view allowed) {
  const auto want = origin_of(allowed);
  return want && want->scheme == url.scheme && want->host == url.host && want->port == url.port;
}

// An empty hash counts as no hash, so that the download is not held against an empty string. Lower
// case gives one spelling whatever the pack used.
std::optional<std::string> lower_sha1(const std::optional<std::string>& sha1) {
  if (!sha1 || sha1->empty()) return std::nullopt;
  return text::ascii_lower(*sha1);
}

// Answers one group member's query into its slot; the last one of the group to end
// sets the group's event.
struct Group {
  // `n` must be the number of members that will be spawned, and above zero: the event is set by
  // the member that ends last, so a group of none would never end.
  explicit Group(std::size_t n) : left(n) {}
  std::atomic<std::size_t> left;
  runtime::Event ended;
};

// `slot` and `error` point into the caller's vectors, which must neither grow nor go away before
// the group's event. The client is taken by value, so each member has its own copy.
Task<void> fetch_one(curseforge::CurseForgeClient client, std::uint64_t mod_id, std::uint64_t file_id,
                     std::optional<records::CurseForgeFile>* slot, std::string* error, std::shared_ptr<Group> group) {
  try {
    *slot = co_await client.get_mod_file(mod_id, file_id);
  } catch (const std::exception& e) {
    // A file that cannot be looked up leaves its slot empty and does not fail the others; the
    // caller learns of it from the empty slot and the error text.
    log::debug(log_target, "CurseForge file {}/{} not available: {}", mod_id, file_id, e.what());
    *error = e.what();
  }
  // fetch_sub answers the count before the decrement: three members see 3, 2 and 1, and the one
  // that sees 1 is the last. It stands after the try block so that failed lookups are counted as
  // well.
  if (group->left.fetch_sub(1, std::memory_order_acq_rel) == 1) group->ended.set();
}

// Writes `files` of the archive into `target`; a failure is logged, never thrown.
void write_overrides(std::string_view command, const stdfs::path& archive, const std::vector<OverrideFile>& files,
                     const stdfs::path& target) {
  // With nothing to write the archive is not opened at all.
  if (files.empty()) return;
  try {
    extract_overrides(archive, files, target);
  } catch (const std::exception& e) {
    log::warn(log_target, "{}: overrides not all written: {}", command, e.what());
  }
}

// Runs `job` on the blocking pool, then sets `done`, whatever happened; a failure is kept
// in `failed`.
template <class F>
Task<void> run_and_signal(F& job, std::shared_ptr<runtime::Event> done, std::exception_ptr& failed) {
  // `job` and `failed` are references, so the caller keeps both alive until it has waited for
  // `done`. The event itself is shared and needs no such care.
  try {
    co_await spawn_blocking(job);
  } catch (...) {
    failed = std::current_exception();
  }
  // Set after `failed` is stored, so whoever has waited may read it.
  done->set();
}

Task<ScratchPath> new_scratch(const stdfs::path& data_dir, std::string_view extension) {
  // The coroutine's own copy, because the job on the pool reads the text after this coroutine has
  // suspended.
  std::string ext(extension);
  auto make = [&] { return ScratchPath(data_dir, ext); };
  // Goes to the pool because the constructor creates a folder. `make` lives in this coroutine's
  // frame and so outlasts the wait.
  co_return co_await spawn_blocking(make);
}

}  // namespace

// Only the origin counts, not the path. Modrinth addresses, archives and pack files alike, must be
// on the list; CurseForge ones pass with any https host, and the list there serves to admit other
// schemes. An address without an origin is refused for both.
bool pack_url_allowed(PackSource source, std::string_view url, const http::Endpoints& endpoints) {
  const auto origin = origin_of(url);
  if (!origin) return false;
  auto listed = [&](const std::vector<std::string>& origins) {
    return std::any_of(origins.begin(), origins.end(), [&](const std::string& o) { return origin_matches(*origin, o); });
  };
  if (source == PackSource::modrinth) return listed(endpoints.modrinth_pack_origins);
  return origin->scheme == "https" || listed(endpoints.curseforge_pack_origins);
}

// Only chooses a name and makes sure that tmp exists; the file itself comes from whoever writes to
// path(). An existing tmp is not an error.
ScratchPath::ScratchPath(const stdfs::path& data_dir, std::string_view extension) {
  const stdfs::path tmp = data_dir / "tmp";
  std::error_code ec;
  stdfs::create_directories(tmp, ec);
  if (ec) throw Error(os_error_text(ec));
  // A random name keeps installs that run at the same time from writing to one file.
  std::string name = records::Uuid::random_v4().to_string();
  // The extension comes without its dot: "zip" gives a name ending in ".zip", an empty one gives
  // no dot at all.
  if (!extension.empty()) name += "." + std::string(extension);
  path_ = tmp / name;
}

ScratchPath& ScratchPath::operator=(ScratchPath&& other) noexcept {
  if (this != &other) {
    // The file held so far is removed before its name is overwritten, as nothing else would know
    // it afterwards. The self-check above keeps an object from deleting its own file.
    remove();
    // The other object is left with an empty path, for which remove() does nothing, so the file
    // has one owner.
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

// May be called more than once: the path is cleared at the end and an empty path returns at once.
// Errors are dropped, as the function must not throw and a file that was never written is normal
// here.
void ScratchPath::remove() noexcept {
  if (path_.empty()) return;
  std::error_code ec;
  // Held open while it is removed, so that a large archive's pages are freed off the
  // caller's path.
  const int held = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  stdfs::remove_all(path_, ec);  // links inside are removed, never followed
  orv::fs::close_in_background(held);
  stdfs::path part = path_;
  part += ".part";  // what a failed download leaves
  stdfs::remove(part, ec);
  path_.clear();
}

namespace {

// A pack archive on its way into its scratch name.
struct ArchiveDownload {
  std::atomic<bool> over{false};  // set, with `ended`, once the download has ended
  runtime::Event ended;
  std::exception_ptr failed;      // the command's failure when it failed
};

// Runs detached, so it takes its arguments by value and stores a failure instead of throwing it.
// The scratch object may be moved meanwhile, since `dest` is a copy of its path.
Task<void> fetch_archive(PackContext ctx, std::string url, stdfs::path dest, download::ProgressSender progress,
                         std::shared_ptr<ArchiveDownload> state) {
  try {
    std::vector<records::DownloadTask> tasks{{.url = url,
                                              .dest = std::move(dest),
                                              .expected_sha1 = std::nullopt,
                                              .expected_sha256 = std::nullopt,
                                              .expected_size = std::nullopt}};
    const download::BatchOutcome outcome =
        co_await download::download_all(ctx.downloader, std::move(tasks), std::move(progress));
    // download_all reports a failed file in its outcome rather than by throwing, so that case is
    // turned into an exception here.
    if (!outcome.failures.empty()) state->failed = std::make_exception_ptr(Error("Modpack-Download fehlgeschlagen: " + url));
  } catch (...) {
    state->failed = std::current_exception();
  }
  // Comes after `failed` is written; the release order lets a thread that sees the flag with an
  // acquire load also see the failure. The flag can be polled from a blocking job, while
  // coroutines wait on the event.
  state->over.store(true, std::memory_order_release);
  state->ended.set();
}

// The scratch name together with the state of the download that writes to it. Until `ended` is set
// the file may still be incomplete, and `failed` is to be read only after that.
struct StartedArchive {
  ScratchPath archive;
  std::shared_ptr<ArchiveDownload> state;
};

// Starts the archive's download into a new scratch name, after the check of its address.
Task<StartedArchive> start_pack_archive(PackContext ctx, PackSource source, std::string url,
                                        download::ProgressSender progress) {
  // Checked before a scratch name is made or anything is requested, so a refused address leaves
  // nothing behind.
  if (!pack_url_allowed(source, url, ctx.endpoints)) {
    log::warn(log_target, "pack archive from an address that is not allowed: {}", url);
    throw Error("Modpack-Download fehlgeschlagen: " + url);
  }
  StartedArchive out;
  out.archive = co_await new_scratch(ctx.data_dir, source == PackSource::modrinth ? "mrpack" : "zip");
  out.state = std::make_shared<ArchiveDownload>();
  // The download goes on after this function returns; the shared state is what connects it to the
  // caller.
  runtime::spawn(co_await asio::this_coro::executor,
                 fetch_archive(ctx, std::move(url), out.archive.path(), std::move(progress), out.state));
  co_return out;
}

}  // namespace

// The plain form of start_pack_archive: it answers once the archive is complete and throws the
// download's failure otherwise. The caller then owns the scratch file.
Task<ScratchPath> download_pack_archive(PackContext ctx, PackSource source, std::string url,
                                        download::ProgressSender progress) {
  StartedArchive started = co_await start_pack_archive(ctx, source, std::move(url), std::move(progress));
  co_await started.state->ended.wait();
  if (started.state->failed) std::rethrow_exception(started.state->failed);
  co_return std::move(started.archive);
}

// Nothing is answered for a file the client does not install or whose path is not usable; the
// second case is logged. Only the first address is used, so the list of downloads must not be
// empty. The address is not checked against the allowed origins here,
// collect_mrpack_download_tasks does that first.
std::optional<records::DownloadTask> mrpack_file_to_download_task(const MrpackFile& file, const stdfs::path& dir) {
  if (!installed_on_client(file)) return std::nullopt;
  std::optional<stdfs::path> dest;
  try {
    dest = fs::prepare_inside(dir, file.path);
  } catch (const std::exception& e) {
    log::warn(log_target, "pack file '{}' skipped: {}", file.path, e.what());
    return std::nullopt;
  }
  if (!dest) {
    log::warn(log_target, "pack file '{}' skipped: its path leaves the instance folder", file.path);
    return std::nullopt;
  }
  return records::DownloadTask{.url = file.downloads.front(),
                               .dest = std::move(*dest),
                               .expected_sha1 = lower_sha1(file.hashes.sha1),
                               .expected_sha256 = std::nullopt,
                               .expected_size = std::nullopt};
}

PackTasks collect_mrpack_download_tasks(const std::vector<MrpackFile>& files, const stdfs::path& dir,
                                        const http::Endpoints& endpoints) {
  PackTasks out;
  for (const MrpackFile& file : files) {
    // Asked before the address check so that files not meant for the client are neither logged nor
    // counted as refused.
    if (!installed_on_client(file)) continue;
    if (!pack_url_allowed(PackSource::modrinth, file.downloads.front(), endpoints)) {
      log::warn(log_target, "pack file '{}' skipped: address not allowed: {}", file.path, file.downloads.front());
      // Counts refused addresses only. A file dropped for its path is logged by the conversion but
      // does not appear in this number.
      ++out.refused;
      continue;
    }
    if (auto task = mrpack_file_to_download_task(file, dir)) out.tasks.push_back(std::move(*task));
  }
  return out;
}

std::optional<records::DownloadTask> curseforge_file_to_download_task(const records::CurseForgeFile& file,
                                                                      const stdfs::path& mods_dir) {
  // The name is joined straight onto mods_dir, so it must be a single plain name; one with folders
  // in it could point elsewhere. Both refusals are silent here,
  // resolve_and_install_curseforge_files logs them.
  if (!file.download_url || !fs::is_plain_name(file.file_name)) return std::nullopt;
  return records::DownloadTask{.url = *file.download_url,
                               .dest = mods_dir / file.file_name,
                               .expected_sha1 = lower_sha1(curseforge::curseforge_file_sha1(file)),
                               .expected_sha256 = std::nullopt,
                               .expected_size = std::nullopt};
}

PackTasks collect_curseforge_download_tasks(const std::vector<records::CurseForgeFile>& files,
                                            const stdfs::path& mods_dir, const http::Endpoints& endpoints) {
  PackTasks out;
  for (const auto& file : files) {
    auto task = curseforge_file_to_download_task(file, mods_dir);
    // Not counted as refused: that number stands for addresses which exist but are not allowed.
    if (!task) continue;
    if (!pack_url_allowed(PackSource::curseforge, task->url, endpoints)) {
      log::warn(log_target, "pack file '{}' skipped: address not allowed: {}", file.file_name, task->url);
      ++out.refused;
      continue;
    }
    out.tasks.push_back(std::move(*task));
  }
  return out;
}

// Members of a group run at the same time, the groups one after another, which limits how many
// requests are open at once. The answer keeps the order of `ids` and simply lacks the failed ones,
// so its positions need not match those of `ids`.
Task<std::vector<records::CurseForgeFile>> fetch_curseforge_files(
    const curseforge::CurseForgeClient& client, std::vector<std::pair<std::uint64_t, std::uint64_t>> ids,
    std::function<void(const std::string&)> on_failure) {
  // Sized once and never grown, as the spawned lookups hold pointers to the elements.
  std::vector<std::optional<records::CurseForgeFile>> slots(ids.size());
  std::vector<std::string> errors(ids.size());
  const auto ex = co_await asio::this_coro::executor;
  for (std::size_t start = 0; start < ids.size(); start += curseforge_metadata_group) {
    // The last group may be smaller: 25 ids in groups of 10 would run as 0-9, 10-19 and 20-24.
    // Empty `ids` never enter the loop, so no group of zero is waited for.
    const std::size_t end = std::min(ids.size(), start + curseforge_metadata_group);
    auto group = std::make_shared<Group>(end - start);
    for (std::size_t i = start; i < end; ++i)
      runtime::spawn(ex, fetch_one(client, ids[i].first, ids[i].second, &slots[i], &errors[i], group));
    // Also what keeps the pointers valid: no lookup of this group still runs once the wait is
    // over.
    co_await group->ended.wait();
    if (on_failure)
      for (std::size_t i = start; i < end; ++i)
        if (!slots[i]) on_failure(errors[i]);
  }
  std::vector<records::CurseForgeFile> out;
  for (auto& slot : slots)
    if (slot) out.push_back(std::move(*slot));
  co_return out;
}

// Files that fail to download are logged and counted in the answer, they do not throw. Refused
// addresses are logged as well but are not part of the number.
Task<std::size_t> download_pack_files(PackContext ctx, std::string_view command, PackTasks tasks,
                                      download::ProgressSender progress) {
  if (tasks.refused > 0)
    log::warn(tasks.log_target, "{}: {} Dateien von nicht erlaubten Adressen übersprungen", command, tasks.refused);
  const std::string_view target = tasks.log_target;
  const std::string_view failed_words = tasks.failed_words;
  std::size_t failed = 0;
  // With an empty list the download engine is not called, and the answer is 0.
  if (!tasks.tasks.empty()) {
    const download::BatchOutcome outcome =
        co_await download::download_all(ctx.downloader, std::move(tasks.tasks), std::move(progress));
    failed = outcome.failures.size();
  }
  if (failed > 0) log::warn(target, "{}: {} {}", command, failed, failed_words);
  co_return failed;
}

namespace {

// The paths of `tasks` below `target`, '/' between parts.
std::set<std::string> pack_paths_of(const PackTasks& tasks, const stdfs::path& target) {
  std::set<std::string> out;
  // Worked out from the text of the paths, without touching the disk: a file at mods/a.jar below
  // the target gives "mods/a.jar", the form in which override paths are compared with it.
  for (const auto& task : tasks.tasks) out.insert(task.dest.lexically_relative(target).generic_string());
  return out;
}

// Drops the count of failed files, so that the download fits the Task<void> that
// write_overrides_around takes.
Task<void> fetch_pack_files(PackContext ctx, std::string_view command, PackTasks tasks,
                            download::ProgressSender progress) {
  co_await download_pack_files(ctx, command, std::move(tasks), std::move(progress));
}

// Writes the overrides around `downloads`, which fetches the pack files at `pack_paths`:
// those no pack file touches while it runs, the others after it, so an override
// replaces a pack file of its path. With `check_folders` the walks that write the first
// overrides also check the whole archive, and their failure is the command's.
Task<void> write_overrides_around(std::string_view command, const std::set<std::string>& pack_paths,
                                  const stdfs::path& target, const stdfs::path& archive,
                                  std::vector<OverrideFile> overrides, std::vector<std::string> check_folders,
                                  Task<void> downloads) {
  // An override shares a path with a pack file when one of them lies at or below the other.
  auto shares_path = [&](const std::string& path) {
    const auto below = pack_paths.lower_bound(path);
    if (below != pack_paths.end() && (*below == path || below->starts_with(path + "/"))) return true;
    // Looks for a pack file where the override needs a folder: for "config/a/b.txt" it asks for
    // "config" and then "config/a".
    for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
      if (pack_paths.contains(path.substr(0, slash))) return true;
    return false;
  };
  std::vector<OverrideFile> early, late;
  for (const auto& file : overrides) (shares_path(file.path) ? late : early).push_back(file);
  // The complete list is kept besides the two halves, because the checking walks are given all
  // overrides and not just the early ones.
  const std::vector<OverrideFile> listed = std::move(overrides);

  // Several walks share the work only when there is an archive to check; each gets its own number
  // and the total. Without a check one job writes everything.
  const std::size_t parts = check_folders.empty() ? 1 : override_walks;
  std::vector<std::shared_ptr<runtime::Event>> early_done;
  // Has its full size from the start, since each running job keeps a reference to its element.
  std::vector<std::exception_ptr> early_failed(parts);
  // Filled completely before the first job is spawned. run_and_signal refers to the elements, and
  // a vector that still grew could move them.
  std::vector<std::function<void()>> early_jobs;
  for (std::size_t part = 0; part < parts; ++part)
    early_jobs.emplace_back([&, part] {
      if (!check_folders.empty())
        check_and_extract_overrides(archive, check_folders, listed, early, target, part, parts);
      else
        write_overrides(command, archive, early, target);
    });
  const auto ex = co_await asio::this_coro::executor;
  for (std::size_t part = 0; part < parts; ++part) {
    early_done.push_back(std::make_shared<runtime::Event>());
    runtime::spawn(ex, run_and_signal(early_jobs[part], early_done[part], early_failed[part]));
  }
  std::exception_ptr failed;
  try {
    co_await std::move(downloads);
  } catch (...) {
    failed = std::current_exception();
  }
  // Waited for even when the downloads failed: the jobs use this frame's vectors and paths, and
  // would write into a folder the caller may be about to remove.
  for (const auto& done : early_done) co_await done->wait();
  // A failure of the downloads goes before one of the walks.
  if (failed) std::rethrow_exception(failed);
  for (const auto& e : early_failed) {
    if (!e) continue;
    // Thrown before the late overrides are written, so an archive that fails its check adds
    // nothing more to the folder.
    if (!check_folders.empty()) std::rethrow_exception(e);
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& error) {
      log::warn(log_target, "pack job failed: {}", error.what());
    }
  }
  // Written only now, after the pack files are in place, so that the override is the version that
  // stays.
  if (!late.empty()) {
    auto write_late = [&] { write_overrides(command, archive, late, target); };
    co_await spawn_blocking(write_late);
  }
}

}  // namespace

Task<void> install_pack_contents(PackContext ctx, std::string_view command, PackTasks tasks,
                                 const stdfs::path& target, const stdfs::path& archive,
                                 std::vector<OverrideFile> overrides, download::ProgressSender progress,
                                 std::vector<std::string> check_folders) {
  // Taken first, because `tasks` is moved into the download in the next statement. It lives in
  // this frame, as write_overrides_around only refers to it.
  const std::set<std::string> pack_paths = pack_paths_of(tasks, target);
  co_await write_overrides_around(command, pack_paths, target, archive, std::move(overrides), std::move(check_folders),
                                  fetch_pack_files(ctx, command, std::move(tasks), std::move(progress)));
}

// Answers the trimmed name when neither a row nor a folder has it, else the name with a random
// ending: "Pack" becomes something like "Pack (1a2b3c4d)". Nothing is created or reserved here.
Task<std::string> new_pack_instance_name(db::Pool& db, const stdfs::path& data_dir, std::string_view name) {
  std::string trimmed = instance::trim_name(name);
  const stdfs::path dir = instance::instance_dir(data_dir, trimmed);  // checks the name
  bool taken = false;
  try {
    taken = co_await instance::name_taken(db, trimmed, std::nullopt);
  } catch (const std::exception& e) {
    // A failed query counts as not taken; the folder is still looked at below.
    log::warn(log_target, "name query failed: {}", e.what());
  }
  // A folder without a row (left by someone) is never merged into.
  auto occupied = [&] { return instance::blocking::something_at(dir); };
  // The disk is asked only if the database has not already settled it.
  if (!taken) taken = co_await spawn_blocking(occupied);
  if (!taken) co_return trimmed;
  std::string final_name = trimmed + " (" + records::Uuid::random_v4().to_string().substr(0, 8) + ")";
  // The ending adds eleven characters, so the longer name has to pass the rules again.
  instance::check_instance_name(final_name);
  co_return final_name;
}

namespace {

// The new instance of a pack: its row (memory 1024/4096, pack columns as given), then its
// folder; a failed folder removes the row again. Answers the instance with its creation time.
Task<records::Instance> create_pack_instance(PackContext ctx, const std::string& name, const GameAndLoader& game,
                                             const std::optional<std::string>& icon_url,
                                             std::optional<std::string> source, std::optional<std::string> project_id,
                                             std::optional<std::string> version_id) {
  db::InstanceRow row;
  row.id = records::Uuid::random_v4().to_string();
  row.name = name;
  row.minecraft_version = game.game_version;
  row.loader = game.loader;
  row.loader_version = game.loader_version;
  row.memory_min_mb = 1024;
  row.memory_max_mb = 4096;
  row.extra_jvm_args = "[]";
  row.extra_game_args = "[]";
  row.icon = icon_url.value_or("default");
  row.modpack_source = std::move(source);
  row.modpack_project_id = std::move(project_id);
  row.modpack_version_id = std::move(version_id);
  records::Instance answer = instance::instance_from_row(row);
  answer.created_at = instance::now_text();
  // The row goes in before the folder is made, so a failed insert leaves no folder behind.
  co_await instance::write_row(ctx.db, row, db::db_insert_instance);

  // The failure is carried out of the handler because co_await is not allowed inside a catch
  // block, and removing the row has to be awaited.
  std::exception_ptr folder_failed;
  try {
    co_await instance::create_instance_dir(ctx.data_dir, name);
  } catch (...) {
    folder_failed = std::current_exception();
  }
  if (folder_failed) {
    // Done before the rethrow, so the caller gets the folder's failure and has nothing to undo.
    co_await instance::delete_row_quietly(ctx.db, row.id);
    std::rethrow_exception(folder_failed);
  }
  co_return answer;
}

}  // namespace

namespace {

// The index read from the front of the archive while the rest arrives.
struct EarlyIndex {
  // The exact text as read, kept to be compared with the index of the complete archive; `index` is
  // what was parsed from it.
  std::string text;
  MrpackIndex index;
};

// The pack files downloading while the archive still arrives.
struct FilesDownload {
  runtime::Event ended;
  std::exception_ptr failed;
};

// Runs detached beside the archive's download and is the counterpart of pack_files_ended: this one
// stores the outcome, that one waits for it and throws it.
Task<void> run_pack_files(PackContext ctx, std::string_view command, PackTasks tasks,
                          download::ProgressSender progress, std::shared_ptr<FilesDownload> state) {
  try {
    co_await download_pack_files(ctx, command, std::move(tasks), std::move(progress));
  } catch (...) {
    state->failed = std::current_exception();
  }
  state->ended.set();
}

// Lets a download that already runs stand in as the `downloads` of write_overrides_around, which
// then only waits for its end.
Task<void> pack_files_ended(std::shared_ptr<FilesDownload> state) {
  co_await state->ended.wait();
  if (state->failed) std::rethrow_exception(state->failed);
}

// Works on the caller's request, archive state and answer by reference, so install_modpack must
// stay suspended until this ends. `answer` is filled as soon as the instance exists and holds the
// id needed to undo it.
Task<void> install_modpack_from(PackContext ctx, const InstallModpackRequest& req, StartedArchive& started,
                                const download::ProgressSender& progress, records::Instance& answer) {
  constexpr std::string_view command = "install_modpack";
  ScratchPath& archive = started.archive;
  ArchiveDownload& download = *started.state;

  // The index mostly leads the archive: read as soon as it has arrived, the pack's files
  // download while the rest of the archive does. It is used only once the complete
  // archive is shown to have the same index; else the install fails as for a damaged
  // archive.
  stdfs::path part = archive.path();
  part += ".part";  // where the download engine writes, in order
  auto read_early = [&]() -> std::optional<EarlyIndex> {
    try {
      std::optional<std::string> text = read_leading_index(part, archive.path(), download.over);
      if (!text) return std::nullopt;
      MrpackIndex index = parse_mrpack_index(*text);
      // Without a game version the early index is dropped, and the complete archive then decides
      // whether that is an error.
      if (mrpack_game_and_loader(index).game_version.empty()) return std::nullopt;
      return EarlyIndex{std::move(*text), std::move(index)};
    } catch (const std::exception& e) {
      // Only a debug line, since every failure here leads to the ordinary way, which waits for the
      // archive and reports what is really wrong with it.
      log::debug(log_target, "{}: index not read ahead: {}", command, e.what());
      return std::nullopt;
    }
  };
  std::optional<EarlyIndex> early = co_await spawn_blocking(read_early);

  MrpackIndex index;
  std::vector<OverrideFile> overrides;
  if (early) {
    // Moves the index out but leaves `early` engaged: its text is compared later, and whether it
    // holds a value keeps telling the two ways apart.
    index = std::move(early->index);
  } else {
    co_await download.ended.wait();
    if (download.failed) std::rethrow_exception(download.failed);
    // The index and the override names only: the rest of the archive is checked while the
    // pack's files download.
    MrpackContents pack = co_await read_mrpack_head_blocking(archive.path());
    index = std::move(pack.index);
    overrides = std::move(pack.overrides);
  }
  const GameAndLoader game = mrpack_game_and_loader(index);
  if (game.game_version.empty()) throw Error("mrpack enthält keine Minecraft-Version in den dependencies");

  // Filled by `make`, and declared out here because both `fill` and the undo step need them.
  std::string name;
  stdfs::path dir;
  auto make = [&]() -> Task<void> {
    name = co_await new_pack_instance_name(ctx.db, ctx.data_dir, req.name);
    dir = instance::instance_dir(ctx.data_dir, name);
    const std::optional<std::string> source = req.project_id ? std::optional<std::string>("modrinth") : std::nullopt;
    answer = co_await create_pack_instance(ctx, name, game, req.icon_url, source, req.project_id, req.version_id);
  };
  // A failed archive download comes before what failed while it ran.
  if (std::exception_ptr failed = co_await instance::failure_of(make())) {
    co_await download.ended.wait();
    if (download.failed) std::rethrow_exception(download.failed);
    std::rethrow_exception(failed);
  }

  auto fill = [&]() -> Task<void> {
    auto collect = [&] { return collect_mrpack_download_tasks(index.files, dir, ctx.endpoints); };
    PackTasks tasks = co_await spawn_blocking(collect);
    // Must be read before `tasks` is moved into either download below.
    const std::set<std::string> pack_paths = pack_paths_of(tasks, dir);
    // The archive is already complete on this way, so its check, the early overrides and the pack
    // files all run together.
    if (!early) {
      co_await write_overrides_around(command, pack_paths, dir, archive.path(), std::move(overrides),
                                      mrpack_override_folders(), fetch_pack_files(ctx, command, std::move(tasks), progress));
      co_return;
    }
    auto files = std::make_shared<FilesDownload>();
    // Started before the archive has ended, which is the gain of reading the index early.
    runtime::spawn(co_await asio::this_coro::executor, run_pack_files(ctx, command, std::move(tasks), progress, files));
    auto rest = [&]() -> Task<void> {
      co_await download.ended.wait();
      if (download.failed) std::rethrow_exception(download.failed);
      // Needs the complete archive. It is given the early text so that a different index makes the
      // install fail before any override is written.
      std::vector<OverrideFile> listed = co_await read_overrides_matching(archive.path(), early->text);
      co_await write_overrides_around(command, pack_paths, dir, archive.path(), std::move(listed),
                                      mrpack_override_folders(), pack_files_ended(files));
    };
    // Held back instead of thrown, because the pack files may still be downloading into the
    // folder.
    const std::exception_ptr failed = co_await instance::failure_of(rest());
    co_await files->ended.wait();  // nothing writes into the instance after this
    if (failed) std::rethrow_exception(failed);
  };
  // A damaged archive found while the files download takes the new instance away again.
  if (std::exception_ptr failed = co_await instance::failure_of(fill())) {
    // The archive must not be written any more when its scratch file is removed below.
    co_await download.ended.wait();
    auto undo = [&] {
      try {
        instance::blocking::remove_tree(dir);
      } catch (const std::exception& e) {
        // Only logged, so that the row is still removed and the caller sees the first failure, not
        // this one.
        log::warn(log_target, "{}: folder not removed: {}", command, e.what());
      }
      archive.remove();
    };
    co_await spawn_blocking(undo);
    co_await instance::delete_row_quietly(ctx.db, answer.id);
    std::rethrow_exception(failed);
  }
  // Removed on the pool and not left to the end of the object's life, which keeps the file work
  // off this coroutine's thread. The cleared path makes a later remove() do nothing.
  auto remove = [&] { archive.remove(); };
  co_await spawn_blocking(remove);

  log::info(log_target, "{}: '{}' installiert", command, name);
}

}  // namespace

Task<records::Instance> install_modpack(PackContext ctx, InstallModpackRequest req, download::ProgressSender progress) {
  // `progress` is copied, as the archive and the pack files both report through it.
  StartedArchive started = co_await start_pack_archive(ctx, PackSource::modrinth, req.download_url, progress);
  records::Instance answer;
  // The failure is kept so that the wait below happens on every outcome; a plain throw would leave
  // while the archive is still being written.
  const std::exception_ptr failed = co_await instance::failure_of(install_modpack_from(ctx, req, started, progress, answer));
  // The archive's download never outlives the command, nor its scratch name.
  co_await started.state->ended.wait();
  if (failed) std::rethrow_exception(failed);
  co_return answer;
}

namespace {

// Asks for the required files' metadata in groups and fetches those with an address into
// mods/, with `overrides` (those that may share a path with them) written as
// install_pack_contents does.
Task<void> resolve_and_install_curseforge_files(PackContext ctx, std::string_view command, const CfManifest& manifest,
                                                const stdfs::path& dir, const stdfs::path& archive,
                                                std::vector<OverrideFile> overrides,
                                                download::ProgressSender progress);

}  // namespace

std::string complete_forge_version(const std::vector<records::LoaderVersion>& versions, std::string version) {
  for (const auto& v : versions)
    if (v.version.starts_with(version)) return v.version;
  // With no match, or an empty list, the version stays as it was given.
  return version;
}

Task<records::Instance> install_curseforge_modpack(PackContext ctx, const http::HttpClient& http,
                                                   std::string forge_maven, InstallCurseForgePackRequest req,
                                                   download::ProgressSender progress) {
  constexpr std::string_view command = "install_curseforge_modpack";
  // Complete before anything else starts; unlike install_modpack there is no reading ahead here.
  ScratchPath archive = co_await download_pack_archive(ctx, PackSource::curseforge, req.download_url, progress);
  CfManifestContents pack = co_await read_cf_manifest_blocking(archive.path());
  GameAndLoader game = cf_manifest_game_and_loader(pack.manifest);
  if (game.game_version.empty()) throw Error("manifest.json enthält keine Minecraft-Version");

  // The list is asked for Forge only, to complete the version the manifest names. If that fails,
  // the manifest's version stays and the install goes on.
  if (game.loader == "forge" && game.loader_version) {
    try {
      const auto versions = co_await loader::fetch_forge_versions(http, forge_maven, game.game_version);
      game.loader_version = complete_forge_version(versions, *game.loader_version);
    } catch (const std::exception& e) {
      log::debug(curseforge_log_target, "Forge list not available, keeping {}: {}", *game.loader_version, e.what());
    }
  }

  const std::string name = co_await new_pack_instance_name(ctx.db, ctx.data_dir, req.name);
  const stdfs::path dir = instance::instance_dir(ctx.data_dir, name);

  std::optional<std::string> source, project_id, file_id;
  // Source and project id are set together or not at all; the file id is stored independently of
  // them.
  if (req.project_id) {
    source = "curseforge";
    project_id = std::to_string(*req.project_id);
  }
  if (req.file_id) file_id = std::to_string(*req.file_id);
  records::Instance answer = co_await create_pack_instance(ctx, name, game, req.icon_url, std::move(source),
                                                           std::move(project_id), std::move(file_id));

  // Pack files land in mods/ only: the overrides outside it are written while the files'
  // metadata is asked for, the others with the files.
  std::vector<OverrideFile> outside_mods, in_mods;
  for (auto& file : pack.overrides)
    (file.path == "mods" || file.path.starts_with("mods/") ? in_mods : outside_mods).push_back(std::move(file));
  // Refers to locals of this function, which is why the event is waited for below before any way
  // out.
  auto write_outside = [&] { write_overrides(command, archive.path(), outside_mods, dir); };
  auto outside_done = std::make_shared<runtime::Event>();
  std::exception_ptr outside_failed;
  runtime::spawn(co_await asio::this_coro::executor, run_and_signal(write_outside, outside_done, outside_failed));
  // Moves `in_mods` and `progress` away, so it can run only once.
  auto rest = [&]() -> Task<void> {
    co_await resolve_and_install_curseforge_files(ctx, command, pack.manifest, dir, archive.path(), std::move(in_mods),
                                                  std::move(progress));
  };
  // Kept until the other overrides have ended, then thrown.
  const std::exception_ptr failed = co_await instance::failure_of(rest());
  co_await outside_done->wait();
  if (failed) std::rethrow_exception(failed);
  if (outside_failed) {
    try {
      std::rethrow_exception(outside_failed);
    } catch (const std::exception& e) {
      // Overrides that could not be written do not fail the install; it ends with a warning.
      log::warn(log_target, "pack job failed: {}", e.what());
    }
  }
  auto remove = [&] { archive.remove(); };
  co_await spawn_blocking(remove);

  log::info(curseforge_log_target, "{}: '{}' installiert", command, name);
  co_return answer;
}

namespace {

Task<void> resolve_and_install_curseforge_files(PackContext ctx, std::string_view command, const CfManifest& manifest,
                                                const stdfs::path& dir, const stdfs::path& archive,
                                                std::vector<OverrideFile> overrides,
                                                download::ProgressSender progress) {
  // Called for each lookup that failed. The file is left out and the others go on.
  auto unresolved = [command](const std::string& error) {
    log::warn(curseforge_log_target, "{}: Datei konnte nicht aufgelöst werden: {}", command, error);
  };
  const std::vector<records::CurseForgeFile> files =
      co_await fetch_curseforge_files(ctx.curseforge, required_file_ids(manifest.files), unresolved);
  // Counted just for the message: these files are dropped later without a word by
  // curseforge_file_to_download_task.
  const auto no_address = static_cast<std::size_t>(
      std::count_if(files.begin(), files.end(), [](const auto& f) { return !f.download_url; }));
  if (no_address > 0)
    log::warn(curseforge_log_target, "{}: {} Mods haben keinen öffentlichen Download-Link und wurden übersprungen",
              command, no_address);
  for (const auto& f : files)
    if (f.download_url && !fs::is_plain_name(f.file_name))
      log::warn(curseforge_log_target, "{}: Datei mit ungültigem Namen übersprungen: '{}'", command, f.file_name);

  // Pack files go to mods/ whatever they contain, and the caller's split of the overrides relies
  // on that.
  PackTasks tasks = collect_curseforge_download_tasks(files, dir / "mods", ctx.endpoints);
  // Replaces target and wording before the download, which uses both for its warnings.
  tasks.log_target = curseforge_log_target;
  tasks.failed_words = "Downloads fehlgeschlagen";
  co_await install_pack_contents(ctx, command, std::move(tasks), dir, archive, std::move(overrides),
                                 std::move(progress));
}

}  // namespace

}  // namespace orv::core::modpack
