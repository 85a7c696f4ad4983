#pragma once
// The instance operations behind the instance commands: the row, the folder and the
// instance file kept in step. Each step that fails after an earlier one changed
// something undoes that change, so a failed call leaves the instance as it was.

#include "core/launch/running.hpp"
#include "core/runtime/task.hpp"
#include "db/pool.hpp"
#include "records/instance_args.hpp"
#include "records/results.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace orv::core::instance {

// What the operations work on: references into the shared state, which outlives them.
struct InstanceContext {
  db::Pool& db;
  const std::filesystem::path& data_dir;
  const launch::RunningInstances& running;
};

// Newest first.
runtime::Task<std::vector<records::Instance>> list_instances(db::Pool& db);
// Throws "Instance <id> not found".
runtime::Task<records::Instance> get_instance(db::Pool& db, std::string id);
// The instance's folder, for showing it; throws "Instance <id> not found".
runtime::Task<std::filesystem::path> instance_folder(InstanceContext ctx, std::string id);

// A new row, folder and instance file. Answers the instance with the creation time in
// RFC 3339 form.
runtime::Task<records::Instance> create_instance(InstanceContext ctx, records::CreateInstanceRequest req);
// Every field of the request; play time, last played and the modpack fields stay. A new
// name moves the folder (refused while the game runs).
runtime::Task<records::Instance> update_instance(InstanceContext ctx, records::UpdateInstanceRequest req);
// The row with its installed mods, the folder, and the loader's version folder when no
// other instance uses it. Refused while the game runs.
runtime::Task<void> delete_instance(InstanceContext ctx, std::string id);
// A copy of the row and folder under the first free name of "<name> (Kopie)",
// "<name> (Kopie 2)", ...
runtime::Task<records::Instance> duplicate_instance(InstanceContext ctx, std::string id);

// Copies the image into the folder as `icon.<ext>` and stores its absolute path.
runtime::Task<std::string> update_instance_icon(InstanceContext ctx, std::string id, std::string src_path);
// Absolute paths of the png, jpg and jpeg files in `screenshots`, sorted.
runtime::Task<std::vector<std::string>> list_screenshots(InstanceContext ctx, std::string id);
// The jar files in `mods`, sorted by name, each with its installed-mod record or "local".
runtime::Task<std::vector<records::ModFile>> list_instance_mods(InstanceContext ctx, std::string id);
// Removes one file of `mods`; a name with a path part is refused with "Invalid filename".
runtime::Task<void> delete_mod_file(InstanceContext ctx, std::string instance_id, std::string filename);

// True while a game of this instance is in the running-games table (running, or being
// launched), under its id or (a direct launch) its folder.
runtime::Task<bool> is_running(const launch::RunningInstances& running, const std::string& id,
                               const std::filesystem::path& dir);

}  // namespace orv::core::instance
