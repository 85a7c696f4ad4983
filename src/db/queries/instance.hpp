#pragma once
// Statements on the `instances` table. Each runs one statement on one pooled
// connection; failures throw orv::Error with the database's text.

#include "db/pool.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::db {

struct InstanceRow {
  std::string id;
  std::string name;
  std::string minecraft_version;
  std::string loader;
  std::optional<std::string> loader_version;
  std::int64_t memory_min_mb = 0;
  std::int64_t memory_max_mb = 0;
  std::string extra_jvm_args;   // JSON array of strings
  std::string extra_game_args;  // JSON array of strings
  std::optional<std::int64_t> resolution_width;
  std::optional<std::int64_t> resolution_height;
  std::optional<std::string> java_override;
  std::string icon;
  std::string notes;
  std::int64_t playtime_seconds = 0;
  std::optional<std::string> last_played;  // RFC 3339
  std::string created_at;                  // set by the database: YYYY-MM-DD HH:MM:SS
  std::optional<std::string> modpack_source;
  std::optional<std::string> modpack_project_id;
  std::optional<std::string> modpack_version_id;

  bool operator==(const InstanceRow&) const = default;
};

// Newest created_at first.
std::vector<InstanceRow> db_list_instances(Pool& pool);
std::optional<InstanceRow> db_get_instance(Pool& pool, const std::string& id);
// Every field but created_at, which the database sets.
void db_insert_instance(Pool& pool, const InstanceRow& row);
// Every field but id, created_at, playtime_seconds and last_played: play time changes
// only through db_add_playtime, so a row read before a game ended cannot undo it.
void db_update_instance(Pool& pool, const InstanceRow& row);
// Also removes the instance's installed_mods rows.
void db_delete_instance(Pool& pool, const std::string& id);
void db_add_playtime(Pool& pool, const std::string& id, std::int64_t seconds, const std::string& last_played);
// True when a row other than `exclude_id` has exactly this name.
bool db_count_instances_by_name(Pool& pool, const std::string& name, const std::optional<std::string>& exclude_id);

}  // namespace orv::db
