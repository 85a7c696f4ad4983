#pragma once
// Newer files for the mods of an instance, and putting one in place of the old.
//
//   auto updates = co_await check_mod_updates(ctx, instance_id);  // changes nothing
//   auto row = co_await update_mod(mods_ctx, instance_id, updates[0]);
//
// The check knows a jar by its content: every "*.jar" of the mods folder (any letter
// case) is hashed with SHA-512 and the digests go to Modrinth in one request. Rows
// installed from CurseForge that Modrinth did not deal with are then looked up at
// CurseForge by their stored ids, through its cached file list.

#include "core/curseforge/client.hpp"
#include "core/mods/installed.hpp"
#include "core/modrinth/client.hpp"
#include "core/runtime/task.hpp"
#include "db/pool.hpp"
#include "records/catalogue.hpp"
#include "records/results.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core::mods {

struct UpdateCheckContext {
  db::Pool& db;
  const std::filesystem::path& data_dir;
  const modrinth::ModrinthClient& modrinth;
  const curseforge::CurseForgeClient& curseforge;
};

// How many jars are hashed at once.
inline constexpr std::size_t hash_workers = 8;

// The "loaders" of the Modrinth lookup for an instance's loader (exact comparison):
// "vanilla" none, "neoforge" [neoforge, forge], "quilt" [quilt, fabric], else [loader].
std::vector<std::string> update_loaders(std::string_view loader);

// One jar of the mods folder.
struct LocalJar {
  std::string filename;  // invalid UTF-8 replaced
  std::string sha512;    // 128 lower-case hex digits
};

// Whether a folder entry's name ends in ".jar", in any letter case; a name whose only "."
// is its first character has no extension.
bool has_jar_extension(std::string_view name);

// The jars of `mods` in the order the listing gives them, each hashed by streaming, at
// most hash_workers at once, on the blocking pool. An entry that cannot be read while
// listing ends the list there. Throws the file system's text ("Is a directory (os error
// 21)") when the folder cannot be listed or a jar cannot be read.
runtime::Task<std::vector<LocalJar>> hash_mod_jars(std::filesystem::path mods);

// `text` as an unsigned 64-bit decimal number: an optional "+", then digits only.
std::optional<std::uint64_t> parse_u64(std::string_view text);

// The available updates: Modrinth entries in the order of the jars, then CurseForge ones
// in the order of the rows (newest first). No mods folder, or no jar in it: an empty list
// and no request. A failed Modrinth lookup or CurseForge file list gives no entries of its
// own (logged as a warning); the rest goes on. Throws "Instance <id> not found", the
// database's text, or the file system's text.
runtime::Task<std::vector<records::ModUpdateInfo>> check_mod_updates(UpdateCheckContext ctx, std::string instance_id);

// Downloads update.downloadUrl through the download engine to a scratch file in the mods
// folder, checked against update.sha1 and, when given, update.sha512 (any letter case);
// only then moves it to update.latestFilename, removes the old file (one already gone is
// fine) and swaps the old row (update.modId, when given) for the new one in one
// transaction, which it answers. Throws, with nothing changed:
//   "Ungültiger Dateiname: <name>"             either name not one plain name (first)
//   "Instance <id> not found"
//   "Download fehlgeschlagen: <reason>"        the request, the body or a digest
//   "Datei konnte nicht gespeichert werden: "  the new file could not be put in place
//   "Altes Mod konnte nicht gelöscht werden: " the old file could not be removed
// and the database's text when the rows cannot be swapped (the files are swapped by then).
runtime::Task<records::InstalledMod> update_mod(ModsContext ctx, std::string instance_id,
                                                records::ModUpdateInfo update);

}  // namespace orv::core::mods
