/*
 * Declares the commands that list, create, change, copy, archive and delete instances, and those
 * that deal with the files inside one. They are coroutines that take their arguments by value,
 * while `state` is a reference and must outlive the task.
 */
#pragma once
// Commands of instances.

#include "app/commands/common.hpp"
#include "records/instance_args.hpp"
#include "records/results.hpp"

namespace orv::app::commands {

Task<void> open_instance_folder(const AppState& state, std::string id);
Task<std::vector<records::Instance>> list_instances(const AppState& state);
Task<records::Instance> get_instance(const AppState& state, std::string id);
Task<records::Instance> create_instance(const AppState& state, records::CreateInstanceRequest req);
Task<records::Instance> update_instance(const AppState& state, records::UpdateInstanceRequest req);
Task<void> delete_instance(const AppState& state, std::string id);
// `src_path` names the new icon's source file; the answer is a string from the core, not the
// updated instance.
Task<std::string> update_instance_icon(const AppState& state, std::string id, std::string src_path);
Task<std::vector<std::string>> list_screenshots(const AppState& state, std::string id);
Task<records::Instance> duplicate_instance(const AppState& state, std::string id);
// Returns no value, so completion of the task is the sign of success; `channel` carries progress
// only.
Task<void> export_instance(const AppState& state, std::string id, std::string dest_path,
                           Channel<records::ArchiveProgress> channel);
Task<records::Instance> import_instance(const AppState& state, std::string src_path,
                                        Channel<records::ArchiveProgress> channel);
Task<std::vector<records::ModFile>> list_instance_mods(const AppState& state, std::string id);
// Works by file name within an instance, whereas uninstall_mod takes the id of an installed mod.
Task<void> delete_mod_file(const AppState& state, std::string instance_id, std::string filename);

}  // namespace orv::app::commands
