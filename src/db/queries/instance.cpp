#include "db/queries/instance.hpp"

#include <fmt/format.h>

namespace orv::db {

namespace {

constexpr const char* kColumns =
    "id, name, minecraft_version, loader, loader_version,\n"
    "memory_min_mb, memory_max_mb, extra_jvm_args, extra_game_args,\n"
    "resolution_width, resolution_height, java_override,\n"
    "icon, notes, playtime_seconds, last_played, created_at,\n"
    "modpack_source, modpack_project_id, modpack_version_id";

InstanceRow decode_instance_row(const Statement& s) {
  InstanceRow r;
  r.id = s.text("id");
  r.name = s.text("name");
  r.minecraft_version = s.text("minecraft_version");
  r.loader = s.text("loader");
  r.loader_version = s.optional_text("loader_version");
  r.memory_min_mb = s.int64("memory_min_mb");
  r.memory_max_mb = s.int64("memory_max_mb");
  r.extra_jvm_args = s.text("extra_jvm_args");
  r.extra_game_args = s.text("extra_game_args");
  r.resolution_width = s.optional_int64("resolution_width");
  r.resolution_height = s.optional_int64("resolution_height");
  r.java_override = s.optional_text("java_override");
  r.icon = s.text("icon");
  r.notes = s.text("notes");
  r.playtime_seconds = s.int64("playtime_seconds");
  r.last_played = s.optional_text("last_played");
  r.created_at = s.text("created_at");
  r.modpack_source = s.optional_text("modpack_source");
  r.modpack_project_id = s.optional_text("modpack_project_id");
  r.modpack_version_id = s.optional_text("modpack_version_id");
  return r;
}

}  // namespace

std::vector<InstanceRow> db_list_instances(Pool& pool) {
  auto conn = pool.acquire();
  Statement s(conn->get(), fmt::format("SELECT {} FROM instances ORDER BY created_at DESC", kColumns));
  std::vector<InstanceRow> rows;
  while (s.step()) rows.push_back(decode_instance_row(s));
  return rows;
}

std::optional<InstanceRow> db_get_instance(Pool& pool, const std::string& id) {
  auto conn = pool.acquire();
  Statement s(conn->get(), fmt::format("SELECT {} FROM instances WHERE id = ?", kColumns));
  s.bind(1, id);
  if (!s.step()) return std::nullopt;
  return decode_instance_row(s);
}

void db_insert_instance(Pool& pool, const InstanceRow& r) {
  auto conn = pool.acquire();
  Statement s(conn->get(),
              "INSERT INTO instances (id, name, minecraft_version, loader, loader_version, memory_min_mb, "
              "memory_max_mb, extra_jvm_args, extra_game_args, resolution_width, resolution_height, java_override, "
              "icon, notes, playtime_seconds, last_played, modpack_source, modpack_project_id, modpack_version_id)\n"
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  s.bind_all(r.id, r.name, r.minecraft_version, r.loader, r.loader_version, r.memory_min_mb, r.memory_max_mb,
             r.extra_jvm_args, r.extra_game_args, r.resolution_width, r.resolution_height, r.java_override, r.icon,
             r.notes, r.playtime_seconds, r.last_played, r.modpack_source, r.modpack_project_id,
             r.modpack_version_id)
      .run();
}

void db_update_instance(Pool& pool, const InstanceRow& r) {
  auto conn = pool.acquire();
  Statement s(conn->get(),
              "UPDATE instances SET name = ?, minecraft_version = ?, loader = ?, loader_version = ?, "
              "memory_min_mb = ?, memory_max_mb = ?, extra_jvm_args = ?, extra_game_args = ?, "
              "resolution_width = ?, resolution_height = ?, java_override = ?, icon = ?, notes = ?, "
              "modpack_source = ?, modpack_project_id = ?, modpack_version_id = ?\n"
              "WHERE id = ?");
  s.bind_all(r.name, r.minecraft_version, r.loader, r.loader_version, r.memory_min_mb, r.memory_max_mb,
             r.extra_jvm_args, r.extra_game_args, r.resolution_width, r.resolution_height, r.java_override, r.icon,
             r.notes, r.modpack_source, r.modpack_project_id, r.modpack_version_id, r.id)
      .run();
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
