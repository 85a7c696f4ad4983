#pragma once
// Statements on the `installed_mods` table: the mod files the launcher put into an
// instance's `mods` folder.

#include "db/pool.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orv::db {

struct InstalledModRow {
  std::string id;
  std::string instance_id;
  std::string project_id;
  std::string version_id;
  std::string filename;
  std::optional<std::string> sha512;
  std::string source;        // "modrinth" or "curseforge"
  std::string installed_at;  // RFC 3339, UTC

  bool operator==(const InstalledModRow&) const = default;
};

// Newest installed_at first.
std::vector<InstalledModRow> db_list_installed_mods(Pool& pool, const std::string& instance_id);
std::optional<InstalledModRow> db_get_installed_mod(Pool& pool, const std::string& id);
void db_insert_installed_mod(Pool& pool, const InstalledModRow& row);
void db_delete_installed_mod(Pool& pool, const std::string& id);
void db_delete_installed_mods_of_instance(Pool& pool, const std::string& instance_id);

}  // namespace orv::db
