/*
 * Looks up and installs a newer version of the pack an instance was made from. The check reads the
 * instance row and hands it to the helper for its catalogue, which compares the first listed
 * version with the remembered one. The apply gathers everything in a staging folder first, then
 * changes the database rows, then the instance's files; that order is what lets it fail early
 * without harm. Blocking steps are lambdas run through spawn_blocking, and they may capture locals
 * by reference because the coroutine awaits each one before it goes on.
 */
#include "core/modpack/update.hpp"

#include "base/error.hpp"
#include "base/file_inside.hpp"
#include "base/log.hpp"
#include "base/os_error.hpp"
#include "base/text.hpp"
#include "core/instance/folders.hpp"
#include "core/instance/manage.hpp"
#include "core/instance/names.hpp"
#include "core/instance/record.hpp"
#include "core/instance/steps.hpp"
#include "core/modpack/cf_manifest.hpp"
#include "core/modpack/pack_archive.hpp"
#include "core/runtime/blocking.hpp"
#include "db/queries/instance.hpp"
#include "db/queries/mods.hpp"

#include <algorithm>
#include <limits>
#include <system_error>
#include <unistd.h>

namespace orv::core::modpack {

namespace {

using runtime::spawn_blocking;
using runtime::Task;

// The names a version may be listed under to fit the instance: a quilt instance also takes fabric
// versions, a neoforge one also forge versions. For "vanilla" the list is empty, and
// get_project_versions then sends no loader filter. An unknown name passes through as it is.
std::vector<std::string> modrinth_loaders(const std::string& loader) {
  if (loader == "quilt") return {"quilt", "fabric"};
  if (loader == "neoforge") return {"neoforge", "forge"};
  if (loader == "vanilla") return {};
  return {loader};
}

// The comparison is exact: anything but these four spellings, "vanilla" and "Forge" included,
// becomes the empty string.
std::string curseforge_loader(const std::string& loader) {
  if (loader == "forge" || loader == "fabric" || loader == "quilt" || loader == "neoforge") return loader;
  return "";
}

// The caller must have checked that the project and version columns are set, as they are
// dereferenced untested. `row` is a reference held across the await; it stays valid because
// check_modpack_update awaits this task while its own frame holds the row.
Task<std::optional<records::ModpackUpdateInfo>> check_modrinth(PackContext ctx, const db::InstanceRow& row) {
  const std::string& project = *row.modpack_project_id;
  const std::string& current = *row.modpack_version_id;
  std::vector<std::string> loaders = modrinth_loaders(row.loader);
  std::vector<std::string> game_versions{row.minecraft_version};
  const std::vector<records::ModrinthVersion> versions =
      co_await ctx.modrinth.get_project_versions(project, std::move(loaders), std::move(game_versions));
  if (versions.empty()) co_return std::nullopt;
  // The catalogue's order decides. No dates or version numbers are compared, so any id other than
  // the remembered one counts as an update.
  const records::ModrinthVersion& latest = versions.front();
  if (latest.id == current) co_return std::nullopt;
  // Tested after the id, so a missing file list matters only when there is something new to fetch.
  if (latest.files.empty()) throw Error("Latest version has no files");
  auto file = std::find_if(latest.files.begin(), latest.files.end(), [](const auto& f) { return f.primary; });
  // When no file is marked primary the first one is taken; the test above makes sure there is one.
  if (file == latest.files.end()) file = latest.files.begin();
  co_return records::ModpackUpdateInfo{.source = "modrinth",
                                       .project_id = project,
                                       .current_version_id = current,
                                       .new_version_id = latest.id,
                                       .new_version_name = latest.name,
                                       .download_url = file->url,
                                       .changelog = latest.changelog};
}

Task<std::optional<records::ModpackUpdateInfo>> check_curseforge(PackContext ctx, const db::InstanceRow& row) {
  const std::string& project_text = *row.modpack_project_id;
  const std::string& version_text = *row.modpack_version_id;
  // Both ids are parsed outside the try below, so a malformed one reaches the caller as an error
  // instead of being logged as a failed query.
  const auto project = parse_catalogue_id(project_text);
  if (!project) throw Error("Invalid CF project_id: " + project_text);
  const auto version = parse_catalogue_id(version_text);
  if (!version) throw Error("Invalid CF version_id: " + version_text);
  std::vector<records::CurseForgeFile> files;
  try {
    std::string loader = curseforge_loader(row.loader);
    files = co_await ctx.curseforge.get_mod_files(*project, row.minecraft_version, std::move(loader));
  } catch (const std::exception& e) {
    // `files` stays empty after a failure, and the next test turns that into "no update".
    log::debug(log_target, "check_modpack_update: CurseForge query failed: {}", e.what());
  }
  if (files.empty()) co_return std::nullopt;
  const records::CurseForgeFile& first = files.front();
  // The ids are compared as numbers, so a remembered "+123" equals 123. A newer file without a
  // download link is not offered, since the apply step would have nothing to fetch.
  if (first.id == *version || !first.download_url) co_return std::nullopt;
  co_return records::ModpackUpdateInfo{.source = "curseforge",
                                       .project_id = project_text,
                                       .current_version_id = version_text,
                                       .new_version_id = std::to_string(first.id),
                                       .new_version_name = first.display_name,
                                       .download_url = *first.download_url,
                                       .changelog = std::nullopt};
}

// "a.JAR" counts; "a.jar.disabled" does not, because only the last extension is looked at.
bool is_jar_name(const stdfs::path& name) {
  return text::ascii_lower(name.extension().string()) == ".jar";
}

// The `*.jar` entries of `mods` (one level), or none when nothing is there. Throws the
// system's text when the folder cannot be listed.
std::vector<stdfs::path> jar_entries(const stdfs::path& mods) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling `mods` link counts as present and is
  // reported by the iterator below instead of passing for an empty folder.
  if (!stdfs::exists(stdfs::symlink_status(mods, ec))) return {};
  stdfs::directory_iterator it(mods, ec);
  if (ec) throw Error(os_error_text(ec));
  std::vector<stdfs::path> out;
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (is_jar_name(it->path().filename())) out.push_back(it->path());
  }
  return out;
}

// Removes the jar entries (files and links; a folder named *.jar stays), then moves every
// staged file to its place in `dir`, replacing what is there. Failures are logged.
void move_staged_in(const std::vector<stdfs::path>& jars, const stdfs::path& staging, const stdfs::path& dir) {
  for (const auto& jar : jars) {
    std::error_code ec;
    // The link itself is examined, so a link named *.jar that points to a folder is unlinked and
    // its target stays.
    if (stdfs::is_directory(stdfs::symlink_status(jar, ec))) continue;
    if (::unlink(jar.c_str()) != 0) log::warn(log_target, "apply_modpack_update: '{}' not removed", jar.string());
  }
  // The files are listed before the first is moved, because renaming entries out of a tree while
  // an iterator walks it can upset the walk.
  std::vector<stdfs::path> staged;
  std::error_code ec;
  for (stdfs::recursive_directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) staged.push_back(it->path());
  for (const auto& file : staged) {
    // The path below staging is also the path below the instance: "<staging>/mods/a.jar" gives
    // "mods/a.jar".
    const std::string rel = file.lexically_relative(staging).generic_string();
    try {
      const auto target = fs::prepare_inside(dir, rel);
      if (!target) continue;
      // A rename works only within one filesystem; staging and instance folder are both derived
      // from ctx.data_dir. The try sits inside the loop so that one failed file does not keep the
      // others from arriving, as the old jars are already gone.
      stdfs::rename(file, *target);
    } catch (const std::exception& e) {
      log::warn(log_target, "apply_modpack_update: '{}' not written: {}", rel, e.what());
    }
  }
}

}  // namespace

std::optional<std::uint64_t> parse_catalogue_id(std::string_view text) {
  // One sign at most: "+7" gives 7, while "+" alone and "++7" give nothing.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying, when the value is still exact. With value
    // 1844674407370955161 a digit 5 is accepted and gives the largest 64-bit number; for a digit 6
    // the limit drops to 1844674407370955160 and the text is refused.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

Task<std::optional<records::ModpackUpdateInfo>> check_modpack_update(PackContext ctx, std::string instance_id) {
  const db::InstanceRow row = co_await instance::get_row(ctx.db, instance_id);
  // The helpers dereference the project and version columns without a test of their own, so this
  // check has to come first.
  if (!row.modpack_source || !row.modpack_project_id || !row.modpack_version_id) co_return std::nullopt;
  if (*row.modpack_source == "modrinth") co_return co_await check_modrinth(ctx, row);
  if (*row.modpack_source == "curseforge") co_return co_await check_curseforge(ctx, row);
  co_return std::nullopt;
}

Task<records::Instance> apply_modpack_update(PackContext ctx, std::string instance_id,
                                             records::ModpackUpdateInfo update, download::ProgressSender progress) {
  // Settled before any database or network access, so an unknown source costs nothing.
  PackSource source;
  if (update.source == "modrinth")
    source = PackSource::modrinth;
  else if (update.source == "curseforge")
    source = PackSource::curseforge;
  else
    throw Error("Unknown modpack source: " + update.source);

  const db::InstanceRow row = co_await instance::get_row(ctx.db, instance_id);
  const stdfs::path dir = instance::instance_dir(ctx.data_dir, row.name);
  // Refuses early, before a long download. The same question is asked again just before the rows
  // change, since the game may have been started meanwhile.
  if (co_await instance::is_running(ctx.running, row.id, dir)) throw Error(instance::running_text(row.name, "aktualisierst"));

  ScratchPath archive = co_await download_pack_archive(ctx, source, update.download_url, progress);

  // Read the pack and stage its files and overrides, with the instance untouched.
  ScratchPath staging;
  auto make_staging = [&] {
    staging = ScratchPath(ctx.data_dir, "");
    std::error_code ec;
    stdfs::create_directory(staging.path(), ec);
    if (ec) throw Error(os_error_text(ec));
  };
  co_await spawn_blocking(make_staging);

  GameAndLoader game;
  std::vector<OverrideFile> overrides;
  PackTasks tasks;
  // Both branches fill `game`, `overrides` and `tasks`, so the steps after them need not know the
  // source.
  if (source == PackSource::modrinth) {
    MrpackContents pack = co_await read_mrpack_index_blocking(archive.path());
    game = mrpack_game_and_loader(pack.index);
    overrides = std::move(pack.overrides);
    // Modrinth index files carry their own relative paths and start at the staging root; the
    // CurseForge branch collects into a `mods` folder, which it creates first.
    auto collect = [&] { return collect_mrpack_download_tasks(pack.index.files, staging.path(), ctx.endpoints); };
    tasks = co_await spawn_blocking(collect);
  } else {
    CfManifestContents pack = co_await read_cf_manifest_blocking(archive.path());
    game = cf_manifest_game_and_loader(pack.manifest);
    overrides = std::move(pack.overrides);
    auto ids = required_file_ids(pack.manifest.files);
    const std::vector<records::CurseForgeFile> files = co_await fetch_curseforge_files(ctx.curseforge, std::move(ids));
    const stdfs::path mods = staging.path() / "mods";
    auto collect = [&] {
      std::error_code ec;
      stdfs::create_directory(mods, ec);
      if (ec) throw Error(os_error_text(ec));
      return collect_curseforge_download_tasks(files, mods, ctx.endpoints);
    };
    tasks = co_await spawn_blocking(collect);
  }
  // Writes into staging, not into the instance. The archive is passed along by path and so is
  // deleted only afterwards.
  co_await install_pack_contents(ctx, "apply_modpack_update", std::move(tasks), staging.path(), archive.path(),
                                 std::move(overrides), std::move(progress));
  auto remove_archive = [&] { archive.remove(); };
  co_await spawn_blocking(remove_archive);

  // Only now the instance changes: the rows, then its files.
  const stdfs::path mods = dir / "mods";
  auto list_jars = [&] { return jar_entries(mods); };
  // Listed before the new files arrive, so the list holds old jars only, and before the rows
  // change, so a folder that cannot be read still stops the update with nothing altered.
  const std::vector<stdfs::path> jars = co_await spawn_blocking(list_jars);
  if (co_await instance::is_running(ctx.running, row.id, dir)) throw Error(instance::running_text(row.name, "aktualisierst"));

  db::InstanceRow updated = row;
  updated.minecraft_version = game.game_version;
  updated.loader = game.loader;
  updated.loader_version = game.loader_version;
  updated.modpack_version_id = update.new_version_id;
  auto commit_rows = [&] {
    // Deleting the mod rows and updating the instance are separate calls, so the old rows are kept
    // in memory to be put back if the update fails.
    const std::vector<records::InstalledMod> old_mods = db::db_list_installed_mods(ctx.db, row.id);
    db::db_delete_installed_mods_of_instance(ctx.db, row.id);
    try {
      db::db_update_instance(ctx.db, updated);
    } catch (...) {
      for (const auto& mod : old_mods) {
        try {
          db::db_insert_installed_mod(ctx.db, mod);
        } catch (const std::exception& e) {
          log::warn(log_target, "apply_modpack_update: row of '{}' not restored: {}", mod.filename, e.what());
        }
      }
      // Rethrows the error of the failed update; the inner handler has finished by then, so a row
      // that could not be restored does not replace it.
      throw;
    }
  };
  co_await spawn_blocking(commit_rows);
  auto move_in = [&] { move_staged_in(jars, staging.path(), dir); };
  co_await spawn_blocking(move_in);
  auto remove_staging = [&] { staging.remove(); };
  co_await spawn_blocking(remove_staging);

  // Built from the local copy that was just written, without reading the row again.
  co_return instance::instance_from_row(updated);
}

}  // namespace orv::core::modpack
