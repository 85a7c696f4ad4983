/*
 * Finds newer versions of the jars in an instance's mods folder and swaps one jar for its newer
 * version. A check reads the instance, its rows and the folder in one blocking job, hashes the
 * jars, asks Modrinth by digest, then asks CurseForge about the rows whose file names Modrinth did
 * not settle; the shared set `handled` carries those names from the first pass to the second. An
 * update downloads to a scratch file beside the target, verifies it, renames it into place,
 * removes the old jar and replaces the row last. Until the rename, a failure leaves the old jar
 * and its row as they were.
 */
#include "core/mods/updates.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"
#include "base/log.hpp"
#include "base/os_error.hpp"
#include "base/text.hpp"
#include "core/download/batch.hpp"
#include "core/download/digest.hpp"
#include "core/download/errors.hpp"
#include "core/download/file_job.hpp"
#include "core/http/error.hpp"
#include "core/runtime/blocking.hpp"
#include "db/queries/instance.hpp"
#include "db/queries/mods.hpp"
#include "records/json/write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <set>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace orv::core::mods {

namespace {

using runtime::spawn_blocking;
using runtime::Task;
namespace stdfs = std::filesystem;

constexpr std::string_view kLog = "orvik_core::mods";

// Reads errno, so call it right after the failed system call: a cleanup call in between, such as
// remove_quietly, may overwrite the value.
std::error_code last_error() { return {errno, std::generic_category()}; }

// The text of a failure for the log: an undecodable answer also says what the reader found.
std::string failure_text(const std::exception& e) {
  std::string text = e.what();
  if (const auto* http = dynamic_cast<const http::HttpError*>(&e); http && !http->cause().empty())
    text += ": " + http->cause();
  return text;
}

// The size serves only to order the hashing in hash_listed; a wrong one costs time, not
// correctness.
struct ListedJar {
  stdfs::path path;
  std::uintmax_t size = 0;  // 0 when it cannot be told; reading it will say why
};

// The entries of `mods` named like jars, in listing order.
std::vector<ListedJar> list_jars(const stdfs::path& mods) {
  // A folder that cannot be opened throws, while a failure part way through keeps the jars
  // gathered so far.
  std::error_code ec;
  stdfs::directory_iterator it(mods, ec);
  if (ec) throw Error(os_error_text(ec));
  std::vector<ListedJar> jars;
  for (const stdfs::directory_iterator end; it != end;) {
    if (has_jar_extension(it->path().filename().native())) {
      std::error_code size_ec;
      const std::uintmax_t size = it->file_size(size_ec);
      jars.push_back({it->path(), size_ec ? 0 : size});
    }
    it.increment(ec);
    if (ec) break;  // an entry that cannot be read ends the listing
  }
  return jars;
}

// Answers the digest as hex text. The code that compares it lower-cases the catalogue's digest
// first, so a difference in letter case is no mismatch.
std::string sha512_of_file(const stdfs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error(os_error_text(last_error()));
  // Closes the descriptor on each way out, including the throw after a failed read.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  std::string buffer;
  download::Digest digest(download::DigestKind::sha512);
  if (const std::error_code ec = download::feed_fd(digest, fd, buffer)) throw Error(os_error_text(ec));
  return digest.hex();
}

// The file Modrinth offers in a version: the first primary one, else the first.
const records::ModrinthFile* chosen_file(const records::ModrinthVersion& version) {
  // The answer points into `version` and is valid only as long as that object; it is null when the
  // version has no files.
  for (const auto& file : version.files)
    if (file.primary) return &file;
  return version.files.empty() ? nullptr : &version.files.front();
}

// `sha512` has to be lower-case already. Every file of the version is compared, not just the
// primary one, so a jar installed from a secondary file also counts as current.
bool lists_digest(const records::ModrinthVersion& version, const std::string& sha512) {
  for (const auto& file : version.files)
    if (text::ascii_lower(file.hashes.sha512) == sha512) return true;
  return false;
}

// The CurseForge file list's loader filter for an instance's loader; empty for none.
std::string curseforge_loader(const std::string& loader) {
  // Unlike update_loaders, this adds no related loader: "quilt" asks for quilt alone, and
  // "vanilla" gives the empty text.
  for (std::string_view known : {"forge", "fabric", "quilt", "neoforge"})
    if (loader == known) return loader;
  return {};
}

// The Modrinth entries, in the order of the jars, and the names they dealt with.
Task<std::vector<records::ModUpdateInfo>> modrinth_updates(const UpdateCheckContext& ctx,
                                                           const std::vector<LocalJar>& jars,
                                                           const db::InstanceRow& instance,
                                                           const std::vector<records::InstalledMod>& rows,
                                                           std::set<std::string>& handled) {
  std::vector<std::string> hashes;
  hashes.reserve(jars.size());
  // The keys are views into `jars`, which must not change while the map is in use. With equal
  // bytes at positions 0 and 2 the map holds 2, so the loop below skips position 0 and reports
  // position 2.
  std::unordered_map<std::string_view, std::size_t> by_digest;  // the later of two equal digests wins
  for (std::size_t i = 0; i < jars.size(); ++i) {
    hashes.push_back(jars[i].sha512);
    by_digest[jars[i].sha512] = i;
  }
  std::vector<std::string> loaders = update_loaders(instance.loader);
  std::vector<std::string> game_versions{instance.minecraft_version};
  std::map<std::string, records::ModrinthVersion> latest;
  try {
    latest = co_await ctx.modrinth.latest_versions(std::move(hashes), std::move(loaders), std::move(game_versions));
  } catch (const std::exception& e) {
    // The lookup is optional: with no entries and `handled` untouched, the CurseForge pass still
    // looks at each of its rows.
    log::warn(kLog, "Modrinth update lookup failed, going on without it: {}", failure_text(e));
    co_return std::vector<records::ModUpdateInfo>{};
  }

  // Rows come newest first and each assignment overwrites the one before, so for a repeated file
  // name the last, oldest row stays. The pointers refer into `rows`.
  std::unordered_map<std::string_view, const records::InstalledMod*> by_name;  // the older of two rows wins
  for (const auto& row : rows) by_name[row.filename] = &row;

  std::vector<records::ModUpdateInfo> updates;
  for (std::size_t i = 0; i < jars.size(); ++i) {
    const LocalJar& jar = jars[i];
    if (by_digest.at(jar.sha512) != i) continue;  // a later jar has these bytes
    const auto found = latest.find(jar.sha512);
    // A digest without an answer is not put into `handled`, so a CurseForge row for this file
    // still gets its turn.
    if (found == latest.end()) continue;
    const records::ModrinthVersion& version = found->second;
    // The newest version contains this very jar, so it is up to date. Marking the name keeps the
    // CurseForge pass from offering a replacement for it.
    if (lists_digest(version, jar.sha512)) {
      handled.insert(jar.filename);
      continue;
    }
    const records::ModrinthFile* file = chosen_file(version);
    if (!file) continue;
    // A jar that was put into the folder by hand has no row; it is still reported, with an empty
    // mod_id.
    const auto row = by_name.find(jar.filename);
    updates.push_back({.filename = jar.filename,
                       .source = "modrinth",
                       .project_id = version.project_id,
                       .mod_id = row == by_name.end() ? std::nullopt : std::optional(row->second->id),
                       .latest_version_id = version.id,
                       .latest_version_name = version.name,
                       .latest_filename = file->filename,
                       .download_url = file->url,
                       .sha1 = file->hashes.sha1,
                       .sha512 = file->hashes.sha512});
    handled.insert(jar.filename);
  }
  co_return updates;
}

// The CurseForge entries, in the order of the rows.
Task<std::vector<records::ModUpdateInfo>> curseforge_updates(const UpdateCheckContext& ctx,
                                                             const db::InstanceRow& instance,
                                                             const std::vector<records::InstalledMod>& rows,
                                                             const std::set<std::string>& handled) {
  std::vector<records::ModUpdateInfo> updates;
  const std::string loader = curseforge_loader(instance.loader);
  for (const auto& row : rows) {
    if (row.source != "curseforge" || handled.contains(row.filename)) continue;
    // The row stores its ids as text. One that is not a plain number cannot be asked about, so the
    // row is skipped without an error.
    const std::optional<std::uint64_t> mod_id = parse_u64(row.project_id);
    const std::optional<std::uint64_t> file_id = parse_u64(row.version_id);
    if (!mod_id || !file_id) continue;
    std::vector<records::CurseForgeFile> files;
    // Each row makes its own request, one after the other, and a failure costs only that row.
    try {
      files = co_await ctx.curseforge.get_mod_files(*mod_id, instance.minecraft_version, loader);
    } catch (const std::exception& e) {
      log::warn(kLog, "CurseForge files of mod {} could not be read: {}", *mod_id, failure_text(e));
      continue;
    }
    if (files.empty()) continue;
    // The first file in the answer is taken as the newest; ids are compared for difference, not
    // size. Installed 120 against first 135 gives an entry, 120 against 120 none. A file without a
    // download address could not be fetched later, so it gives none either.
    const records::CurseForgeFile& newest = files.front();
    if (newest.id == *file_id || !newest.download_url) continue;
    updates.push_back({.filename = row.filename,
                       .source = "curseforge",
                       .project_id = row.project_id,
                       .mod_id = row.id,
                       .latest_version_id = std::to_string(newest.id),
                       .latest_version_name = newest.display_name,
                       .latest_filename = newest.file_name,
                       .download_url = *newest.download_url,
                       .sha1 = curseforge::curseforge_file_sha1(newest),
                       .sha512 = std::nullopt});
  }
  co_return updates;
}

Task<db::InstanceRow> instance_row(db::Pool& db, const std::string& instance_id) {
  auto read = [&] { return db::db_get_instance(db, instance_id); };
  std::optional<db::InstanceRow> row = co_await spawn_blocking(read);
  if (!row) throw Error("Instance " + instance_id + " not found");
  co_return std::move(*row);
}

// The text after the engine's own "Download failed: ", which the player's text replaces.
std::string download_reason(std::string reason) {
  // "Download failed: timeout" becomes "timeout", which update_mod puts after its own German
  // prefix; a text without the prefix passes unchanged.
  constexpr std::string_view engine = "Download failed: ";
  if (reason.starts_with(engine)) reason.erase(0, engine.size());
  return reason;
}

void remove_quietly(const stdfs::path& path) { ::unlink(path.c_str()); }

// Checks the downloaded scratch file, moves it to `dest` and removes `old` (when it is
// another name). Any failure leaves the old file where it was and the scratch file gone.
void put_in_place(const stdfs::path& scratch, const stdfs::path& dest, const stdfs::path& old,
                  const std::optional<std::string>& sha512) {
  // Verification comes before the rename, so bytes with a wrong digest never appear under the
  // jar's name. CurseForge entries carry no SHA-512 and skip this step; for them the SHA-1 given
  // to the download is the check.
  if (sha512 && !sha512->empty()) {
    std::string actual;
    try {
      actual = sha512_of_file(scratch);
    } catch (const Error& e) {
      remove_quietly(scratch);
      throw Error(std::string("Download fehlgeschlagen: ") + e.what());
    }
    const std::string expected = text::ascii_lower(*sha512);
    if (actual != expected) {
      remove_quietly(scratch);
      throw Error("Download fehlgeschlagen: " + std::string(download::checksum_mismatch(dest, expected, actual).what()));
    }
  }
  // A link at `dest` is replaced, never written through.
  if (::rename(scratch.c_str(), dest.c_str()) != 0) {
    // The error is saved before the cleanup, whose unlink may change errno.
    const std::error_code ec = last_error();
    remove_quietly(scratch);
    throw Error("Datei konnte nicht gespeichert werden: " + os_error_text(ec));
  }
  // With an unchanged file name the rename has already replaced the old jar; going on would delete
  // the new one.
  if (old == dest) return;
  if (::unlink(old.c_str()) != 0 && errno != ENOENT) {  // one already gone is fine
    const std::error_code ec = last_error();
    // The new jar is taken out again, so that the folder does not end up with two versions of one
    // mod.
    remove_quietly(dest);
    throw Error("Altes Mod konnte nicht gelöscht werden: " + os_error_text(ec));
  }
}

}  // namespace

// Lists the instance's own loader first, then the one whose mods are accepted as well: "quilt"
// gives quilt and fabric. A name not treated here is passed on as it is, and "vanilla" gives an
// empty list.
std::vector<std::string> update_loaders(std::string_view loader) {
  if (loader == "vanilla") return {};
  if (loader == "neoforge") return {"neoforge", "forge"};
  if (loader == "quilt") return {"quilt", "fabric"};
  return {std::string(loader)};
}

// "Map.JAR" passes; ".jar", which has nothing before the dot, and "map.jar.disabled", whose last
// extension differs, do not.
bool has_jar_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = name.substr(dot + 1);
  return text::is_utf8(extension) && text::ascii_lower(extension) == "jar";
}

// Accepts digits with at most one leading "+": "+42" gives 42, while "", "+", "-1" and "4 2" give
// nullopt.
std::optional<std::uint64_t> parse_u64(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap silently. After
    // 1844674407370955161 a digit 5 still fits, giving UINT64_MAX exactly; for a digit 6 the limit
    // is 1844674407370955160, so the text is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

namespace {

// Hashes the listed jars; the results keep the listing's order.
Task<std::vector<LocalJar>> hash_listed(const std::vector<ListedJar>& listed) {
  // The largest first, so that no large jar is left to one worker at the end.
  std::vector<std::size_t> order(listed.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sizes 5, 90 and 40 give the order 1, 2, 0; the stable sort keeps equal sizes in listing order.
  std::stable_sort(order.begin(), order.end(),
                   [&listed](std::size_t a, std::size_t b) { return listed[a].size > listed[b].size; });
  // Sized in full beforehand: the workers write into existing elements, and the vector never grows
  // under them.
  std::vector<LocalJar> jars(listed.size());
  std::function<void(std::size_t)> hash = [&listed, &order, &jars](std::size_t k) {
    // `order` holds each index once, so no two calls write the same element and no lock is needed.
    const std::size_t i = order[k];
    jars[i] = {records::json::lossy_utf8(listed[i].path.filename().native()), sha512_of_file(listed[i].path)};
  };
  co_await runtime::for_each_blocking(listed.size(), hash_workers, hash);
  co_return jars;
}

// What the check reads before it hashes, in one blocking job.
struct CheckStart {
  // Empty when no instance has the id; the other two fields are then left unread.
  std::optional<db::InstanceRow> instance;
  std::vector<records::InstalledMod> rows;
  std::optional<std::vector<ListedJar>> jars;  // none: no mods folder
};

// Reports a missing instance through the empty field instead of throwing; check_mod_updates turns
// that into the error.
CheckStart read_start(const UpdateCheckContext& ctx, const std::string& instance_id) {
  CheckStart start;
  start.instance = db::db_get_instance(ctx.db, instance_id);
  if (!start.instance) return start;
  start.rows = db::db_list_installed_mods(ctx.db, instance_id);
  const stdfs::path mods = mods_dir(ctx.data_dir, *start.instance);
  struct stat st {};
  // An instance without a mods folder is no error, so list_jars, which throws when it cannot open
  // the folder, runs only after stat has found something there.
  if (::stat(mods.c_str(), &st) == 0) start.jars = list_jars(mods);
  return start;
}

}  // namespace

// Needs no database or instance. A missing folder throws here, whereas check_mod_updates answers
// an empty list for it.
Task<std::vector<LocalJar>> hash_mod_jars(stdfs::path mods) {
  auto list = [&mods] { return list_jars(mods); };
  const std::vector<ListedJar> listed = co_await spawn_blocking(list);
  co_return co_await hash_listed(listed);
}

Task<std::vector<records::ModUpdateInfo>> check_mod_updates(UpdateCheckContext ctx, std::string instance_id) {
  auto read = [&] { return read_start(ctx, instance_id); };
  const CheckStart start = co_await spawn_blocking(read);
  if (!start.instance) throw Error("Instance " + instance_id + " not found");
  // With no jars there is nothing to look up, so neither service is asked, even when rows exist.
  if (!start.jars || start.jars->empty()) co_return std::vector<records::ModUpdateInfo>{};
  const std::vector<LocalJar> jars = co_await hash_listed(*start.jars);

  // Filled by the Modrinth pass and read by the CurseForge pass, so the two must run in this
  // order; swapped, one file could be reported twice.
  std::set<std::string> handled;
  std::vector<records::ModUpdateInfo> updates = co_await modrinth_updates(ctx, jars, *start.instance, start.rows, handled);
  std::vector<records::ModUpdateInfo> more = co_await curseforge_updates(ctx, *start.instance, start.rows, handled);
  updates.insert(updates.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  co_return updates;
}

Task<records::InstalledMod> update_mod(ModsContext ctx, std::string instance_id, records::ModUpdateInfo update) {
  // Both names become parts of paths that are written or deleted below, so they are checked before
  // anything else happens.
  check_file_name(update.filename);
  check_file_name(update.latest_filename);
  const db::InstanceRow instance = co_await instance_row(ctx.db, instance_id);
  const stdfs::path mods = mods_dir(ctx.data_dir, instance);
  const stdfs::path old = mods / update.filename;
  const stdfs::path dest = mods / update.latest_filename;
  // The scratch file sits beside `dest` because the final rename works only within one file
  // system.
  const stdfs::path scratch = fs::temp_sibling(dest);

  // The download would make a missing folder; the new file needs the instance's own.
  auto prepare = [&] {
    struct stat st {};
    if (::stat(mods.c_str(), &st) != 0)
      throw Error("Datei konnte nicht gespeichert werden: " + os_error_text(last_error()));
    // stat succeeded here, so errno says nothing about the problem and the code ENOTDIR is given
    // directly.
    if (!S_ISDIR(st.st_mode)) throw Error("Datei konnte nicht gespeichert werden: " + os_error_text(ENOTDIR));
    fs::remove_stale_temp_siblings(dest);
  };
  co_await spawn_blocking(prepare);

  // The download writes to the scratch path, so the old jar stays usable meanwhile. It checks the
  // SHA-1; put_in_place checks the SHA-512.
  std::vector<records::DownloadTask> tasks{{.url = update.download_url,
                                            .dest = scratch,
                                            .expected_sha1 = expected_sha1(update.sha1),
                                            .expected_sha256 = std::nullopt,
                                            .expected_size = std::nullopt}};
  const download::BatchOutcome outcome =
      co_await download::download_all(ctx.downloader, std::move(tasks), download::ProgressSender{});
  // The batch has a single task, so the first failure is the one to report.
  if (!outcome.failures.empty()) {
    auto discard = [&scratch] {  // and what a cut transfer left to resume from
      remove_quietly(scratch);
      remove_quietly(scratch.native() + std::string(download::part_suffix));
    };
    co_await spawn_blocking(discard);
    throw Error("Download fehlgeschlagen: " + download_reason(outcome.failures.front().reason));
  }
  auto move = [&] { put_in_place(scratch, dest, old, update.sha512); };
  co_await spawn_blocking(move);

  // Built only once the file is in place. The row gets a fresh random id, so a mod_id remembered
  // from before the update no longer names this mod.
  records::InstalledMod row = new_installed_mod({.instance_id = instance_id,
                                                 .project_id = update.project_id,
                                                 .version_id = update.latest_version_id,
                                                 .filename = update.latest_filename,
                                                 .download_url = update.download_url,
                                                 .sha1 = update.sha1,
                                                 .sha512 = update.sha512,
                                                 .source = update.source,
                                                 .instance_missing = {}});
  // The row changes last, so a failed download or move leaves the old row, which still matches the
  // old jar. mod_id is empty when the jar had no row.
  auto swap_rows = [&] { db::db_replace_installed_mod(ctx.db, update.mod_id, row); };
  co_await spawn_blocking(swap_rows);
  co_return row;
}

}  // namespace orv::core::mods
