#include "core/instance/steps.hpp"

#include "base/error.hpp"
#include "base/log.hpp"
#include "base/time.hpp"
#include "core/instance/folders.hpp"
#include "core/instance/names.hpp"
#include "core/runtime/blocking.hpp"

#include <chrono>
#include <string_view>

namespace orv::core::instance {

namespace {

using runtime::spawn_blocking;
using runtime::Task;

constexpr const char* kLog = "orvik_core::instance";

bool is_name_clash(const std::exception& e) {
  return std::string_view(e.what()).find("UNIQUE constraint failed: instances.name") != std::string_view::npos;
}

}  // namespace

std::string now_text() {
  return time::format_rfc3339(std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
}

Task<db::InstanceRow> get_row(db::Pool& db, const std::string& id) {
  auto job = [&] { return db::db_get_instance(db, id); };
  auto row = co_await spawn_blocking(job);
  if (!row) throw Error(not_found_text(id));
  co_return std::move(*row);
}

Task<bool> name_taken(db::Pool& db, const std::string& name, const std::optional<std::string>& exclude) {
  auto job = [&] { return db::db_count_instances_by_name(db, name, exclude); };
  co_return co_await spawn_blocking(job);
}

Task<void> write_row(db::Pool& db, const db::InstanceRow& row, void (*statement)(db::Pool&, const db::InstanceRow&)) {
  auto job = [&] {
    try {
      statement(db, row);
    } catch (const Error& e) {
      if (is_name_clash(e)) throw Error(name_clash_text(row.name));
      throw;
    }
  };
  co_await spawn_blocking(job);
}

Task<std::string> first_free_name(db::Pool& db, const std::filesystem::path& data_dir,
                                  std::function<std::string(int)> candidate) {
  for (int n = 1;; ++n) {
    std::string name = candidate(n);
    const std::filesystem::path dir = instance_dir(data_dir, name);
    if (co_await name_taken(db, name, std::nullopt)) continue;
    auto folder_taken = [&] { return blocking::something_at(dir); };
    if (!co_await spawn_blocking(folder_taken)) co_return name;
  }
}

Task<std::exception_ptr> failure_of(Task<void> step) {
  std::exception_ptr failed;
  try {
    co_await std::move(step);
  } catch (...) {
    failed = std::current_exception();
  }
  co_return failed;
}

Task<void> delete_row_quietly(db::Pool& db, const std::string& id) {
  auto job = [&] {
    try {
      db::db_delete_instance(db, id);
    } catch (const std::exception& e) {
      log::warn(kLog, "instance {}: row not removed after a failed step: {}", id, e.what());
    }
  };
  co_await spawn_blocking(job);
}

}  // namespace orv::core::instance
