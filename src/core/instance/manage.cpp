/*
 * Creates, changes, copies and deletes instances, each a database row plus a folder named after
 * it, and works on the files in that folder. Row and folder cannot change in one transaction, so
 * the order of steps matters. Create and duplicate insert the row first and delete it again when
 * the folder fails; rename and delete move the folder first and move it back when the database
 * refuses. failure_of turns an exception into a value for this, because co_await is not allowed in
 * a catch block and the undo steps have to wait for the pool.
 */
#include "core/instance/manage.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"
#include "base/log.hpp"
#include "core/instance/folders.hpp"
#include "core/instance/names.hpp"
#include "core/instance/record.hpp"
#include "core/instance/steps.hpp"
#include "core/loader/version_ids.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/blocking_fs.hpp"
#include "db/queries/instance.hpp"
#include "db/queries/mods.hpp"
#include "records/json/write.hpp"

#include <algorithm>
#include <cctype>
#include <exception>
#include <functional>
#include <map>
#include <optional>

namespace orv::core::instance {

namespace {

using runtime::file_job;
using runtime::spawn_blocking;
using runtime::Task;

constexpr const char* kLog = "orvik_core::instance";

// Undo step for update_instance and delete_instance. A failed move is only logged, so the error
// that made the undo necessary is the one the caller sees.
Task<void> move_back_quietly(const stdfs::path& from, const stdfs::path& to) {
  auto job = [&] {
    try {
      fs::rename_no_replace(from, to);
    } catch (const std::exception& e) {
      log::warn(kLog, "folder {} not moved back to {}: {}", from.string(), to.string(), e.what());
    }
  };
  co_await spawn_blocking(job);
}

Task<void> write_instance_file(const stdfs::path& dir, const records::Instance& instance) {
  std::string text = instance_file_text(instance);
  auto job = [&] { fs::write_atomic(dir / instance_file_name, text); };
  co_await file_job(job);
}

// An icon file inside the old folder moves with it; any other icon stays as it is.
std::string moved_icon(const std::string& icon, const stdfs::path& from, const stdfs::path& to) {
  // With `from` /d/instances/A and `to` /d/instances/B, the icon /d/instances/A/icon.png gives
  // "icon.png" and becomes /d/instances/B/icon.png. A word such as "default" is no absolute path
  // and gives an empty result; a file elsewhere gives one that starts with "..". Both are returned
  // unchanged.
  stdfs::path rel = stdfs::path(icon).lexically_relative(stdfs::absolute(from));
  if (rel.empty() || rel == "." || *rel.begin() == "..") return icon;
  return (stdfs::absolute(to) / rel).string();
}

// The folder in `versions` that the instance's loader installs into, when it has one.
std::optional<std::string> loader_folder_id(const db::InstanceRow& r) {
  auto id = loader::loader_version_id(r.loader, r.loader_version, r.minecraft_version);
  // The id is joined to `versions` and the result is deleted with everything in it, so an id that
  // is not a plain name counts as no folder.
  if (!id || !fs::is_plain_name(*id)) return std::nullopt;
  return id;
}

// Has to run after the instance's row is deleted, since that row would otherwise count as a user
// of the folder. It does not fail its caller: if the rows cannot be read, the folder is kept and
// the reason logged.
Task<void> remove_loader_folder_if_unused(db::Pool& db, const stdfs::path& data_dir, const std::string& id) {
  auto job = [&] {
    for (const auto& other : db::db_list_instances(db)) {
      // One other instance with the same loader folder is enough to keep it.
      if (loader_folder_id(other) == id) return;
    }
    stdfs::path folder = data_dir / "versions" / id;
    std::error_code ec;
    stdfs::remove_all(folder, ec);
    if (ec) log::warn(kLog, "loader folder {} not removed: {}", folder.string(), ec.message());
  };
  try {
    co_await spawn_blocking(job);
  } catch (const std::exception& e) {
    log::warn(kLog, "loader folder {} kept: {}", id, e.what());
  }
}

// The entries of `wanted` must be lower case and start with the dot. "Mod.JAR" matches ".jar",
// while "mod.jar.disabled" has the extension ".disabled" and does not.
bool has_extension(const stdfs::path& file, std::initializer_list<std::string_view> wanted) {
  std::string ext = file.extension().string();
  // Taken as unsigned char because tolower is undefined for the negative values that a plain char
  // can hold.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::find(wanted.begin(), wanted.end(), ext) != wanted.end();
}

// The regular files of `dir` (links followed) whose extension is one of `wanted`, in
// any letter case; none when the folder does not exist.
std::vector<stdfs::path> files_with_extension(const stdfs::path& dir, std::initializer_list<std::string_view> wanted) {
  std::vector<stdfs::path> out;
  std::error_code ec;
  if (!stdfs::is_directory(dir, ec)) return out;
  for (const auto& entry : stdfs::directory_iterator(dir)) {
    // An entry whose type cannot be read, such as a link to nothing, is passed over. A failure to
    // read the folder itself throws.
    if (entry.is_regular_file(ec) && has_extension(entry.path(), wanted)) out.push_back(entry.path());
  }
  return out;
}

}  // namespace

Task<bool> is_running(const launch::RunningInstances& running, const std::string& id, const stdfs::path& dir) {
  auto normal = [](const stdfs::path& p) {
    // A path that ends in a separator has no file name, so its parent_path drops the separator:
    // "instances/A/" and "instances/A" compare equal. The comparison is by text and does not touch
    // the disk.
    stdfs::path n = p.lexically_normal();
    return n.has_filename() ? n : n.parent_path();
  };
  const stdfs::path folder = normal(dir);
  auto table = co_await running->read();
  for (const auto& [key, game] : *table) {
    // A key of the table may be an instance id or a folder path, so both are compared. An empty
    // `dir` leaves only the id to compare, which delete_instance uses when the stored name gives
    // no folder.
    if (key == id || (!dir.empty() && normal(stdfs::path(key)) == folder)) co_return true;
  }
  co_return false;
}

Task<std::vector<records::Instance>> list_instances(db::Pool& db) {
  auto job = [&] { return db::db_list_instances(db); };
  auto rows = co_await spawn_blocking(job);
  std::vector<records::Instance> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(instance_from_row(row));
  co_return out;
}

Task<records::Instance> get_instance(db::Pool& db, std::string id) {
  co_return instance_from_row(co_await get_row(db, id));
}

Task<stdfs::path> instance_folder(InstanceContext ctx, std::string id) {
  auto row = co_await get_row(ctx.db, id);
  co_return instance_dir(ctx.data_dir, row.name);
}

Task<records::Instance> create_instance(InstanceContext ctx, records::CreateInstanceRequest req) {
  // Comes first because it throws on a name that may not become a folder, before the database is
  // asked or changed.
  const stdfs::path dir = instance_dir(ctx.data_dir, req.name);
  if (co_await name_taken(ctx.db, req.name, std::nullopt)) throw Error(name_clash_text(req.name));

  records::Instance instance;
  instance.id = records::Uuid::random_v4().to_string();
  instance.name = req.name;
  instance.minecraft_version = req.minecraft_version;
  instance.loader = req.loader;
  instance.loader_version = req.loader_version;
  instance.memory_min_mb = req.memory_min_mb;
  instance.memory_max_mb = req.memory_max_mb;
  instance.icon = req.icon.value_or("default");
  instance.created_at = now_text();
  // The insert claims the name ahead of any disk work; if making the folder fails, this row is
  // deleted again.
  co_await write_row(ctx.db, row_from_instance(instance), db::db_insert_instance);

  bool made = false;
  std::string text = instance_file_text(instance);
  auto folder = [&] {
    // Noted before the folder is made: a folder that was already there is taken over, and the undo
    // below must not delete the files it held.
    made = !blocking::something_at(dir);
    blocking::create_instance_dir(dir);
    fs::write_atomic(dir / instance_file_name, text);
  };
  auto make = file_job(folder);
  if (auto failed = co_await failure_of(std::move(make))) {
    co_await delete_row_quietly(ctx.db, instance.id);
    if (made) {
      auto undo = [&] {
        std::error_code ignored;
        stdfs::remove_all(dir, ignored);
      };
      co_await spawn_blocking(undo);
    }
    std::rethrow_exception(failed);
  }
  co_return instance;
}

Task<records::Instance> update_instance(InstanceContext ctx, records::UpdateInstanceRequest req) {
  db::InstanceRow old = co_await get_row(ctx.db, req.id);
  const stdfs::path dir = instance_dir(ctx.data_dir, req.name);
  const bool renamed = req.name != old.name;
  stdfs::path old_dir;
  if (renamed) {
    old_dir = instance_dir(ctx.data_dir, old.name);
    // The instance's own id is passed along, so that its own row does not count as the clash.
    if (co_await name_taken(ctx.db, req.name, req.id)) throw Error(name_clash_text(req.name));
    // Asked only for a rename, because a running game uses the folder that would be moved; other
    // changes are allowed while it runs.
    if (co_await is_running(ctx.running, old.id, old_dir)) throw Error(running_text(old.name, "umbenennst"));
  }

  // Starts from the stored row, so fields that the request does not carry, such as the creation
  // time, keep their values.
  records::Instance instance = instance_from_row(old);
  instance.name = req.name;
  instance.minecraft_version = req.minecraft_version;
  instance.loader = req.loader;
  instance.loader_version = req.loader_version;
  instance.memory_min_mb = req.memory_min_mb;
  instance.memory_max_mb = req.memory_max_mb;
  instance.extra_jvm_args = req.extra_jvm_args;
  instance.extra_game_args = req.extra_game_args;
  instance.resolution_width = req.resolution_width;
  instance.resolution_height = req.resolution_height;
  instance.java_override = req.java_override;
  instance.icon = renamed ? moved_icon(req.icon, old_dir, dir) : req.icon;
  instance.notes = req.notes;

  bool moved = false;
  if (renamed) {
    auto move = [&] {
      try {
        // With no folder at the old place there is nothing to move, and `moved` stays false, so a
        // failed update has nothing to move back either.
        if (!blocking::something_at(old_dir)) return;
        fs::rename_no_replace(old_dir, dir);
        moved = true;
      } catch (const std::exception& e) {
        throw Error(std::string("Ordner konnte nicht umbenannt werden: ") + e.what());
      }
    };
    co_await file_job(move);
  }

  const db::InstanceRow updated = row_from_instance(instance);
  auto store = write_row(ctx.db, updated, db::db_update_instance);
  if (auto failed = co_await failure_of(std::move(store))) {
    // The row still has the old name, so the folder has to go back to it or the instance would no
    // longer find its files.
    if (moved) co_await move_back_quietly(dir, old_dir);
    std::rethrow_exception(failed);
  }

  co_await write_instance_file(dir, instance);
  // Read back, so a play time added meanwhile is in the answer.
  co_return instance_from_row(co_await get_row(ctx.db, req.id));
}

Task<void> delete_instance(InstanceContext ctx, std::string id) {
  db::InstanceRow row = co_await get_row(ctx.db, id);
  // A stored name that names no folder inside `instances` leaves the disk alone.
  std::optional<stdfs::path> dir;
  try {
    dir = instance_dir(ctx.data_dir, row.name);
  } catch (const Error&) {
    log::warn(kLog, "instance {}: the name \"{}\" names no instance folder; only the row goes", id, row.name);
  }
  if (co_await is_running(ctx.running, id, dir.value_or(stdfs::path())))
    throw Error(running_text(row.name, "löschst"));

  // The folder is first moved aside, so a failure before the row is gone leaves the
  // instance whole, and its name is free at once.
  std::optional<stdfs::path> aside;
  if (dir) {
    auto move = [&] {
      if (!blocking::something_at(*dir)) return;
      // The new place is beside the old one, so moving the folder is a rename and not a copy,
      // however large the instance is.
      stdfs::path to = fs::temp_sibling(*dir);
      try {
        fs::rename_no_replace(*dir, to);
      } catch (const std::exception& e) {
        throw Error(std::string("Failed to remove instance dir: ") + e.what());
      }
      // Set only after the rename has worked. An empty `aside` tells the later steps that there is
      // no folder to move back or to remove.
      aside = to;
    };
    co_await file_job(move);
  }

  auto remove_row = [&] { db::db_delete_instance(ctx.db, id); };
  auto forget = spawn_blocking(remove_row);
  if (auto failed = co_await failure_of(std::move(forget))) {
    if (aside) co_await move_back_quietly(*aside, *dir);
    std::rethrow_exception(failed);
  }

  // Uses the copy of the row read at the start, because the database no longer has it.
  if (auto loader_id = loader_folder_id(row)) co_await remove_loader_folder_if_unused(ctx.db, ctx.data_dir, *loader_id);

  if (aside) {
    auto remove = [&] {
      try {
        // The slow part comes last. The row is gone by now, so an error here is reported but
        // nothing is rolled back.
        blocking::remove_tree(*aside);
      } catch (const std::exception& e) {
        throw Error(std::string("Failed to remove instance dir: ") + e.what());
      }
    };
    co_await file_job(remove);
  }
}

Task<records::Instance> duplicate_instance(InstanceContext ctx, std::string id) {
  db::InstanceRow row = co_await get_row(ctx.db, id);
  const stdfs::path from = instance_dir(ctx.data_dir, row.name);

  std::function<std::string(int)> copy_name = [&row](int n) {
    // For "World" this gives "World (Kopie)", then "World (Kopie 2)" and "World (Kopie 3)".
    return row.name + (n == 1 ? " (Kopie)" : " (Kopie " + std::to_string(n) + ")");
  };
  const std::string name = co_await first_free_name(ctx.db, ctx.data_dir, std::move(copy_name));
  const stdfs::path dir = instance_dir(ctx.data_dir, name);

  records::Instance copy = instance_from_row(row);
  copy.id = records::Uuid::random_v4().to_string();
  copy.name = name;
  // An icon inside the source folder is copied along with it, so the path is turned to the copy's
  // own file; otherwise the copy would lose its icon when the source is deleted.
  copy.icon = moved_icon(row.icon, from, dir);
  copy.created_at = now_text();
  co_await write_row(ctx.db, row_from_instance(copy), db::db_insert_instance);

  std::string text = instance_file_text(copy);
  auto files = [&] {
    try {
      // A source whose folder is missing still gives a usable copy, with a fresh folder.
      if (blocking::something_at(from)) {
        blocking::copy_tree(from, dir);
      } else {
        blocking::create_instance_dir(dir);
      }
      // copy_tree has brought along the source's instance file, so it has to be overwritten with
      // the copy's id and name.
      fs::write_atomic(dir / instance_file_name, text);
    } catch (const std::exception& e) {
      throw Error(std::string("Kopieren fehlgeschlagen: ") + e.what());
    }
  };
  auto copy_files = file_job(files);
  if (auto failed = co_await failure_of(std::move(copy_files))) {
    co_await delete_row_quietly(ctx.db, copy.id);
    std::rethrow_exception(failed);
  }
  co_return copy;
}

Task<std::string> update_instance_icon(InstanceContext ctx, std::string id, std::string src_path) {
  db::InstanceRow row = co_await get_row(ctx.db, id);
  // Made absolute because the icon's path is stored as it stands, and moved_icon later compares it
  // with the absolute instance folder.
  const stdfs::path dir = stdfs::absolute(instance_dir(ctx.data_dir, row.name));
  std::string ext = stdfs::path(src_path).extension().string();
  // ".jpg" becomes "jpg". A source without an extension, or with only a dot at its end, gets
  // "png".
  ext = ext.size() > 1 ? ext.substr(1) : "png";
  const stdfs::path dest = dir / ("icon." + ext);

  try {
    // The copy comes before the row is changed, so a failed copy leaves the old icon recorded.
    co_await runtime::copy_file(stdfs::path(src_path), dest);
  } catch (const std::exception& e) {
    throw Error(std::string("Copy failed: ") + e.what());
  }
  records::Instance instance = instance_from_row(row);
  instance.icon = dest.string();
  co_await write_row(ctx.db, row_from_instance(instance), db::db_update_instance);
  co_await write_instance_file(dir, instance);
  co_return instance.icon;
}

Task<std::vector<std::string>> list_screenshots(InstanceContext ctx, std::string id) {
  db::InstanceRow row = co_await get_row(ctx.db, id);
  const stdfs::path dir = stdfs::absolute(instance_dir(ctx.data_dir, row.name)) / "screenshots";
  auto job = [&] {
    std::vector<std::string> paths;
    for (const auto& file : files_with_extension(dir, {".png", ".jpg", ".jpeg"})) paths.push_back(file.string());
    std::sort(paths.begin(), paths.end());
    return paths;
  };
  co_return co_await file_job(job);
}

Task<std::vector<records::ModFile>> list_instance_mods(InstanceContext ctx, std::string id) {
  db::InstanceRow row = co_await get_row(ctx.db, id);
  const stdfs::path dir = instance_dir(ctx.data_dir, row.name) / "mods";
  auto job = [&] {
    std::vector<std::string> names;
    for (const auto& file : files_with_extension(dir, {".jar"})) names.push_back(file.filename().string());
    std::sort(names.begin(), names.end());
    // Looked up by file name. The folder decides what is listed: a recorded mod whose file is gone
    // does not appear, and a file without a record is listed as "local" with no id.
    std::map<std::string, records::InstalledMod> tracked;
    for (auto& mod : db::db_list_installed_mods(ctx.db, id)) tracked.emplace(mod.filename, std::move(mod));
    std::vector<records::ModFile> mods;
    for (auto& name : names) {
      auto it = tracked.find(name);
      if (it == tracked.end()) {
        mods.push_back({std::move(name), "local", std::nullopt});
      } else {
        mods.push_back({std::move(name), it->second.source, it->second.id});
      }
    }
    return mods;
  };
  co_return co_await file_job(job);
}

Task<void> delete_mod_file(InstanceContext ctx, std::string instance_id, std::string filename) {
  // The name comes from the caller and is joined to the mods folder, so it must name an entry
  // directly in it. Two dots in a row are refused anywhere, even in "a..b.jar".
  if (!fs::is_plain_name(filename) || filename.find("..") != std::string::npos) throw Error("Invalid filename");
  db::InstanceRow row = co_await get_row(ctx.db, instance_id);
  const stdfs::path file = instance_dir(ctx.data_dir, row.name) / "mods" / filename;
  try {
    // Only the file is removed; the mod's database record is not touched here.
    co_await runtime::remove_file(file);
  } catch (const std::exception& e) {
    throw Error(std::string("Failed to delete file: ") + e.what());
  }
}

}  // namespace orv::core::instance
