#include "db/queries/instance.hpp"

#include <string_view>
#include <tuple>

namespace orv::db {

namespace {

// Which statements write a column: the id and the play time only the insert (play time
// changes through db_add_playtime), created_at none (the database sets it).
enum class Written { never, on_insert, always };

template <typename T>
struct Column {
  std::string_view name;
  T InstanceRow::*field;
  Written written = Written::always;
};

// The one column table: every statement below is made from it, in this order.
constexpr auto kColumns = std::make_tuple(
    Column<std::string>{"id", &InstanceRow::id, Written::on_insert},
    Column<std::string>{"name", &InstanceRow::name},
    Column<std::string>{"minecraft_version", &InstanceRow::minecraft_version},
    Column<std::string>{"loader", &InstanceRow::loader},
    Column<std::optional<std::string>>{"loader_version", &InstanceRow::loader_version},
    Column<std::int64_t>{"memory_min_mb", &InstanceRow::memory_min_mb},
    Column<std::int64_t>{"memory_max_mb", &InstanceRow::memory_max_mb},
    Column<std::string>{"extra_jvm_args", &InstanceRow::extra_jvm_args},
    Column<std::string>{"extra_game_args", &InstanceRow::extra_game_args},
    Column<std::optional<std::int64_t>>{"resolution_width", &InstanceRow::resolution_width},
    Column<std::optional<std::int64_t>>{"resolution_height", &InstanceRow::resolution_height},
    Column<std::optional<std::string>>{"java_override", &InstanceRow::java_override},
    Column<std::string>{"icon", &InstanceRow::icon},
    Column<std::string>{"notes", &InstanceRow::notes},
    Column<std::int64_t>{"playtime_seconds", &InstanceRow::playtime_seconds, Written::on_insert},
    Column<std::optional<std::string>>{"last_played", &InstanceRow::last_played, Written::on_insert},
    Column<std::string>{"created_at", &InstanceRow::created_at, Written::never},
    Column<std::optional<std::string>>{"modpack_source", &InstanceRow::modpack_source},
    Column<std::optional<std::string>>{"modpack_project_id", &InstanceRow::modpack_project_id},
    Column<std::optional<std::string>>{"modpack_version_id", &InstanceRow::modpack_version_id});

template <typename F>
void for_each_column(F&& f) {
  std::apply([&](const auto&... column) { (f(column), ...); }, kColumns);
}

void read_column(const Statement& s, std::string_view name, std::string& out) { out = s.text(name); }
void read_column(const Statement& s, std::string_view name, std::optional<std::string>& out) {
  out = s.optional_text(name);
}
void read_column(const Statement& s, std::string_view name, std::int64_t& out) { out = s.int64(name); }
void read_column(const Statement& s, std::string_view name, std::optional<std::int64_t>& out) {
  out = s.optional_int64(name);
}

InstanceRow decode_instance_row(const Statement& s) {
  InstanceRow r;
  for_each_column([&](const auto& column) { read_column(s, column.name, r.*column.field); });
  return r;
}

const std::string& select_sql() {
  static const std::string sql = [] {
    std::string names;
    for_each_column([&](const auto& column) {
      if (!names.empty()) names += ", ";
      names += column.name;
    });
    return "SELECT " + names + " FROM instances";
  }();
  return sql;
}

const std::string& insert_sql() {
  static const std::string sql = [] {
    std::string names, marks;
    for_each_column([&](const auto& column) {
      if (column.written == Written::never) return;
      if (!names.empty()) {
        names += ", ";
        marks += ", ";
      }
      names += column.name;
      marks += "?";
    });
    return "INSERT INTO instances (" + names + ") VALUES (" + marks + ")";
  }();
  return sql;
}

const std::string& update_sql() {
  static const std::string sql = [] {
    std::string sets;
    for_each_column([&](const auto& column) {
      if (column.written != Written::always) return;
      if (!sets.empty()) sets += ", ";
      sets += std::string(column.name) + " = ?";
    });
    return "UPDATE instances SET " + sets + " WHERE id = ?";
  }();
  return sql;
}

}  // namespace

std::vector<InstanceRow> db_list_instances(Pool& pool) {
  auto conn = pool.acquire();
  Statement s(conn->get(), select_sql() + " ORDER BY created_at DESC");
  std::vector<InstanceRow> rows;
  while (s.step()) rows.push_back(decode_instance_row(s));
  return rows;
}

std::optional<InstanceRow> db_get_instance(Pool& pool, const std::string& id) {
  auto conn = pool.acquire();
  Statement s(conn->get(), select_sql() + " WHERE id = ?");
  s.bind(1, id);
  if (!s.step()) return std::nullopt;
  return decode_instance_row(s);
}

void db_insert_instance(Pool& pool, const InstanceRow& r) {
  auto conn = pool.acquire();
  Statement s(conn->get(), insert_sql());
  int index = 0;
  for_each_column([&](const auto& column) {
    if (column.written != Written::never) s.bind(++index, r.*column.field);
  });
  s.run();
}

void db_update_instance(Pool& pool, const InstanceRow& r) {
  auto conn = pool.acquire();
  Statement s(conn->get(), update_sql());
  int index = 0;
  for_each_column([&](const auto& column) {
    if (column.written == Written::always) s.bind(++index, r.*column.field);
  });
  s.bind(++index, r.id);
  s.run();
}

void db_delete_instance(Pool& pool, const std::string& id) {
  auto conn = pool.acquire();
  Statement(conn->get(), "DELETE FROM instances WHERE id = ?").bind(1, id).run();
}

void db_add_playtime(Pool& pool, const std::string& id, std::int64_t seconds, const std::string& last_played) {
  auto conn = pool.acquire();
  Statement(conn->get(),
            "UPDATE instances SET playtime_seconds = playtime_seconds + ?, last_played = ? WHERE id = ?")
      .bind_all(seconds, last_played, id)
      .run();
}

bool db_count_instances_by_name(Pool& pool, const std::string& name, const std::optional<std::string>& exclude_id) {
  auto conn = pool.acquire();
  Statement s(conn->get(), exclude_id ? "SELECT COUNT(*) FROM instances WHERE name = ? AND id != ?"
                                      : "SELECT COUNT(*) FROM instances WHERE name = ?");
  s.bind(1, name);
  if (exclude_id) s.bind(2, *exclude_id);
  s.step();
  return s.int64("COUNT(*)") > 0;
}

}  // namespace orv::db
