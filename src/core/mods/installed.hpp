#pragma once
// Catalogue mod files in an instance's `mods` folder and the `installed_mods` rows that
// remember where each came from. The folder may hold other files; nothing here looks at
// them.
//
//   const auto dest = co_await mod_destination(ctx, file);            // checks first
//   auto row = co_await download_mod_file(ctx, file, dest, progress);  // then fetches

#include "core/download/manager.hpp"
#include "core/download/progress.hpp"
#include "core/runtime/task.hpp"
#include "db/pool.hpp"
#include "db/queries/instance.hpp"
#include "records/results.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core::mods {

struct ModsContext {
  db::Pool& db;
  const std::filesystem::path& data_dir;
  download::Downloader downloader;
};

// The room of an install's progress queue.
inline constexpr std::size_t install_progress_queue = 64;

// One catalogue file to put into an instance.
struct ModFileDownload {
  std::string instance_id;
  std::string project_id;
  std::string version_id;
  std::string filename;  // one plain file name
  std::string download_url;
  std::optional<std::string> sha1;    // checked by the download, in any letter case; empty: none
  std::optional<std::string> sha512;  // stored as given, never compared
  std::string source;                 // "modrinth" or "curseforge"
  std::string instance_missing;       // the error text when no instance has instance_id
};

// A catalogue's SHA-1 as the download engine compares it: lower-cased; empty is none.
std::optional<std::string> expected_sha1(const std::optional<std::string>& sha1);

// instances/<name>/mods of the instance row.
std::filesystem::path mods_dir(const std::filesystem::path& data_dir, const db::InstanceRow& row);

// The row for the file, not yet inserted: the time now, then a random id.
records::InstalledMod new_installed_mod(ModFileDownload file);

// Throws "Ungültiger Dateiname: <filename>" unless the name is one plain file name.
void check_file_name(std::string_view filename);

// instances/<name>/mods/<filename> of the file's instance. Throws "Ungültiger Dateiname: .."
// for a filename that is not one plain name (before anything else), then
// `instance_missing` when there is no such instance.
runtime::Task<std::filesystem::path> mod_destination(ModsContext ctx, const ModFileDownload& file);

// Downloads the file to `dest` (a file already there with the SHA-1 is kept, reported
// "skipped"), then inserts and answers a new row: a random id, the time now. Throws
// "Download fehlgeschlagen: <downloadUrl>" when the download failed (the reason went to
// `progress`), and writes no row then; a failed insert leaves the file.
runtime::Task<records::InstalledMod> download_mod_file(ModsContext ctx, ModFileDownload file,
                                                       std::filesystem::path dest, download::ProgressSender progress);

// Copies `source`, a file the player fetched by hand, to `dest` (replacing what is there,
// through a temporary file; the source stays), then inserts and answers a new row as
// download_mod_file does. Throws "Kopieren fehlgeschlagen: <reason>" when the copy fails,
// and writes no row then.
runtime::Task<records::InstalledMod> copy_mod_file(ModsContext ctx, ModFileDownload file, std::filesystem::path source,
                                                   std::filesystem::path dest);

// The instance's rows, newest first; an id that names no instance has none.
runtime::Task<std::vector<records::InstalledMod>> list_installed_mods(db::Pool& db, std::string instance_id);

// Removes the row's file from its instance's mods folder, then the row. A file already
// gone is fine. Throws "Mod <id> nicht gefunden", "Instance nicht gefunden", or
// "Datei konnte nicht gelöscht werden: <reason>" (the row stays).
runtime::Task<void> uninstall_mod(ModsContext ctx, std::string mod_id);

}  // namespace orv::core::mods
