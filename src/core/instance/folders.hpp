#pragma once
// Instance folders: `instances/<name>` in the data directory, one per instance, named by
// the instance's name. Every path is made here from a checked name, so an instance
// folder is always a direct child of `instances`.

#include "core/runtime/task.hpp"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace orv::core::instance {

namespace stdfs = std::filesystem;

// The sub-folders every instance folder gets, in the order they are made.
inline constexpr std::array<std::string_view, 7> instance_sub_folders = {
    "mods", "config", "saves", "screenshots", "logs", "natives", "resourcepacks"};

// The instance file in an instance folder.
inline constexpr std::string_view instance_file_name = "instance.toml";

stdfs::path instances_dir(const stdfs::path& data_dir);

// `data_dir/instances/<name>`; throws invalid_name_text unless `name` passes
// check_instance_name.
stdfs::path instance_dir(const stdfs::path& data_dir, std::string_view name);

// Makes the instance folder and its seven sub-folders, each with missing parents, on the
// blocking pool, and answers the folder's path. An existing folder is fine; a link or a
// file in its place is refused, so nothing is made through it. Fails with the system's
// reason, or "background task failed" when the job dies.
runtime::Task<stdfs::path> create_instance_dir(stdfs::path data_dir, std::string name);

// The blocking steps, for jobs that do more than one thing.
namespace blocking {

// What create_instance_dir does.
void create_instance_dir(const stdfs::path& dir);
// True when something (a folder, file or link) is at `path`.
bool something_at(const stdfs::path& path);
// Removes a folder with everything in it. Links inside are removed, never followed.
void remove_tree(const stdfs::path& dir);
// Copies a folder with everything in it to `to`, which must not exist: into a scratch
// folder beside `to`, renamed once whole. Links are copied as links.
void copy_tree(const stdfs::path& from, const stdfs::path& to);

}  // namespace blocking

}  // namespace orv::core::instance
