#include "db/queries/mods.hpp"

#include <fmt/format.h>

namespace orv::db {

namespace {

constexpr const char* kColumns = "id, instance_id, project_id, version_id, filename, sha512, source, installed_at";

records::InstalledMod decode_installed_mod_row(const Statement& s) {
  records::InstalledMod r;
  r.id = s.text("id");
  r.instance_id = s.text("instance_id");
  r.project_id = s.text("project_id");
  r.version_id = s.text("version_id");
  r.filename = s.text("filename");
  r.sha512 = s.optional_text("sha512");
  r.source = s.text("source");
  r.installed_at = s.text("installed_at");
  return r;
}

void insert_row(Connection& conn, const records::InstalledMod& r) {
  Statement(conn.get(),
            "INSERT INTO installed_mods (id, instance_id, project_id, version_id, filename, sha512, source, "
            "installed_at)\n"
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(r.id, r.instance_id, r.project_id, r.version_id, r.filename, r.sha512, r.source, r.installed_at)
      .run();
}

}  // namespace

std::vector<records::InstalledMod> db_list_installed_mods(Pool& pool, const std::string& instance_id) {
  auto conn = pool.acquire();
  Statement s(conn->get(),
              fmt::format("SELECT {} FROM installed_mods WHERE instance_id = ? ORDER BY installed_at DESC", kColumns));
  s.bind(1, instance_id);
  std::vector<records::InstalledMod> rows;
  while (s.step()) rows.push_back(decode_installed_mod_row(s));
  return rows;
}

std::optional<records::InstalledMod> db_get_installed_mod(Pool& pool, const std::string& id) {
  auto conn = pool.acquire();
  Statement s(conn->get(), fmt::format("SELECT {} FROM installed_mods WHERE id = ?", kColumns));
  s.bind(1, id);
  if (!s.step()) return std::nullopt;
  return decode_installed_mod_row(s);
}

void db_insert_installed_mod(Pool& pool, const records::InstalledMod& r) {
  auto conn = pool.acquire();
  insert_row(*conn, r);
}

void db_delete_installed_mod(Pool& pool, const std::string& id) {
  auto conn = pool.acquire();
  Statement(conn->get(), "DELETE FROM installed_mods WHERE id = ?").bind(1, id).run();
}

void db_replace_installed_mod(Pool& pool, const std::optional<std::string>& old_id, const records::InstalledMod& row) {
  auto conn = pool.acquire();
  Transaction tx(*conn);
  if (old_id)
    Statement(conn->get(), "DELETE FROM installed_mods WHERE id = ? AND instance_id = ?")
        .bind_all(*old_id, row.instance_id)
        .run();
  insert_row(*conn, row);
  tx.commit();
}

void db_delete_installed_mods_of_instance(Pool& pool, const std::string& instance_id) {
  auto conn = pool.acquire();
  Statement(conn->get(), "DELETE FROM installed_mods WHERE instance_id = ?").bind(1, instance_id).run();
}

}  // namespace orv::db
