/*
 * Ties mod files on disk to their database rows: a file is put in place first and its row inserted
 * after, so a failed transfer leaves no row, and removal likewise deletes the file before the row.
 * Callers get the target path from mod_destination, then pass it to download_mod_file or
 * copy_mod_file, which both finish in insert_row. Database and file work runs in blocking jobs
 * whose lambdas capture by reference; this holds because the awaiting coroutine keeps those locals
 * alive until the job ends.
 */
#include "core/mods/installed.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"
#include "base/os_error.hpp"
#include "base/text.hpp"
#include "core/download/batch.hpp"
#include "core/instance/folders.hpp"
#include "core/instance/steps.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/blocking_fs.hpp"
#include "db/queries/instance.hpp"
#include "db/queries/mods.hpp"
#include "records/json/write.hpp"

#include <system_error>

namespace orv::core::mods {

namespace {

using runtime::spawn_blocking;
using runtime::Task;
namespace stdfs = std::filesystem;

// Inserts and answers a new row for the file.
Task<records::InstalledMod> insert_row(ModsContext ctx, ModFileDownload file) {
  records::InstalledMod row = new_installed_mod(std::move(file));
  auto insert = [&] { db::db_insert_installed_mod(ctx.db, row); };
  co_await spawn_blocking(insert);
  co_return row;
}

}  // namespace

// An absent and an empty digest both become nullopt, so the download gets nothing to compare;
// "ABC1" becomes "abc1".
std::optional<std::string> expected_sha1(const std::optional<std::string>& sha1) {
  if (!sha1 || sha1->empty()) return std::nullopt;
  return text::ascii_lower(*sha1);
}

stdfs::path mods_dir(const stdfs::path& data_dir, const db::InstanceRow& row) {
  return instance::instance_dir(data_dir, row.name) / "mods";
}

// download_url, sha1 and instance_missing do not reach the row: they serve the transfer and its
// error texts.
records::InstalledMod new_installed_mod(ModFileDownload file) {
  records::InstalledMod row;
  row.installed_at = instance::now_text();
  row.id = records::Uuid::random_v4().to_string();
  row.instance_id = std::move(file.instance_id);
  row.project_id = std::move(file.project_id);
  row.version_id = std::move(file.version_id);
  row.filename = std::move(file.filename);
  row.sha512 = std::move(file.sha512);
  row.source = std::move(file.source);
  return row;
}

void check_file_name(std::string_view filename) {
  if (!fs::is_plain_name(filename)) throw Error("Ungültiger Dateiname: " + std::string(filename));
}

// Holds `file` by reference across the await, so the caller's object has to live until the task
// finishes.
Task<stdfs::path> mod_destination(ModsContext ctx, const ModFileDownload& file) {
  check_file_name(file.filename);
  auto read = [&] { return db::db_get_instance(ctx.db, file.instance_id); };
  const std::optional<db::InstanceRow> row = co_await spawn_blocking(read);
  if (!row) throw Error(file.instance_missing);
  co_return mods_dir(ctx.data_dir, *row) / file.filename;
}

Task<records::InstalledMod> download_mod_file(ModsContext ctx, ModFileDownload file, stdfs::path dest,
                                              download::ProgressSender progress) {
  // download_url is copied into the task, not moved, because the error text below still needs it.
  std::vector<records::DownloadTask> tasks{{.url = file.download_url,
                                            .dest = std::move(dest),
                                            .expected_sha1 = expected_sha1(file.sha1),
                                            .expected_sha256 = std::nullopt,
                                            .expected_size = std::nullopt}};
  const download::BatchOutcome outcome =
      co_await download::download_all(ctx.downloader, std::move(tasks), std::move(progress));
  if (!outcome.failures.empty()) throw Error("Download fehlgeschlagen: " + file.download_url);
  co_return co_await insert_row(ctx, std::move(file));
}

Task<records::InstalledMod> copy_mod_file(ModsContext ctx, ModFileDownload file, stdfs::path source, stdfs::path dest) {
  // The try block covers the copy alone, so a failed insert keeps its own error text. `dest` is
  // moved only in the second step, since the first still reads its parent.
  try {
    co_await runtime::create_dir_all(dest.parent_path());
    co_await runtime::copy_file(std::move(source), std::move(dest));
  } catch (const Error& e) {
    throw Error(std::string("Kopieren fehlgeschlagen: ") + e.what());
  }
  co_return co_await insert_row(ctx, std::move(file));
}

Task<std::vector<records::InstalledMod>> list_installed_mods(db::Pool& db, std::string instance_id) {
  auto list = [&] { return db::db_list_installed_mods(db, instance_id); };
  co_return co_await spawn_blocking(list);
}

Task<void> uninstall_mod(ModsContext ctx, std::string mod_id) {
  auto read_mod = [&] { return db::db_get_installed_mod(ctx.db, mod_id); };
  const std::optional<records::InstalledMod> mod = co_await spawn_blocking(read_mod);
  if (!mod) throw Error("Mod " + mod_id + " nicht gefunden");
  auto read_instance = [&] { return db::db_get_instance(ctx.db, mod->instance_id); };
  const std::optional<db::InstanceRow> instance = co_await spawn_blocking(read_instance);
  if (!instance) throw Error("Instance nicht gefunden");

  // A row's file name came from a catalogue: it names a file in the mods folder or nothing.
  if (!fs::is_plain_name(mod->filename))
    throw Error("Datei konnte nicht gelöscht werden: Ungültiger Dateiname: " + mod->filename);
  const stdfs::path file = mods_dir(ctx.data_dir, *instance) / mod->filename;
  auto remove = [&file] {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // present and gets removed.
    if (!stdfs::exists(stdfs::symlink_status(file, ec))) return;  // already gone: fine
    // remove answers false with no error when the file vanished after the check above; that
    // passes, and only a set `ec` is a failure.
    if (!stdfs::remove(file, ec) && ec) throw Error("Datei konnte nicht gelöscht werden: " + os_error_text(ec));
  };
  co_await spawn_blocking(remove);
  // Comes last: when the removal throws, the row still names the file and the uninstall can be
  // repeated.
  auto delete_row = [&] { db::db_delete_installed_mod(ctx.db, mod_id); };
  co_await spawn_blocking(delete_row);
}

}  // namespace orv::core::mods
