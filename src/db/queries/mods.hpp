#pragma once
// Statements on the `installed_mods` table: the mod files the launcher put into an
// instance's `mods` folder.

#include "db/pool.hpp"
#include "records/results.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orv::db {

// A row is the record the commands answer with (installed_at: RFC 3339, UTC).

// Newest installed_at first.
std::vector<records::InstalledMod> db_list_installed_mods(Pool& pool, const std::string& instance_id);
std::optional<records::InstalledMod> db_get_installed_mod(Pool& pool, const std::string& id);
void db_insert_installed_mod(Pool& pool, const records::InstalledMod& row);
void db_delete_installed_mod(Pool& pool, const std::string& id);
// In one transaction: deletes the row `old_id` when given (only as a row of
// row.instance_id; none such is no error), then inserts `row`. On a failure neither happens.
void db_replace_installed_mod(Pool& pool, const std::optional<std::string>& old_id, const records::InstalledMod& row);
void db_delete_installed_mods_of_instance(Pool& pool, const std::string& instance_id);

}  // namespace orv::db
