#pragma once
// Steps that several instance operations take: rows read and written on the blocking
// pool, free names, and the undoing of a step after a later one failed.

#include "core/runtime/task.hpp"
#include "db/pool.hpp"
#include "db/queries/instance.hpp"

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orv::core::instance {

// Now, RFC 3339 with "+00:00": the creation time an instance is answered with.
std::string now_text();

// Throws "Instance <id> not found".
runtime::Task<db::InstanceRow> get_row(db::Pool& db, const std::string& id);
runtime::Task<bool> name_taken(db::Pool& db, const std::string& name, const std::optional<std::string>& exclude);

// Inserts or updates `row`; the unique index, which settles two calls that passed the
// name test at once, answers with the name-clash text.
runtime::Task<void> write_row(db::Pool& db, const db::InstanceRow& row,
                              void (*statement)(db::Pool&, const db::InstanceRow&));

// The first of candidate(1), candidate(2), ... that neither a row nor a folder in
// `instances` has. A folder someone left behind is skipped, never merged into.
runtime::Task<std::string> first_free_name(db::Pool& db, const std::filesystem::path& data_dir,
                                           std::function<std::string(int)> candidate);

// The failure of `step`, or null: a catch block cannot await the undoing of earlier steps.
runtime::Task<std::exception_ptr> failure_of(runtime::Task<void> step);

// Undoing a step: a second failure is logged, the first one is what the caller sees.
runtime::Task<void> delete_row_quietly(db::Pool& db, const std::string& id);

}  // namespace orv::core::instance
