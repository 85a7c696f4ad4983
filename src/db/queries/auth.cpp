#include "db/queries/auth.hpp"

#include "base/log.hpp"

#include <fmt/format.h>

namespace orv::db {

namespace {

constexpr std::string_view kTarget = "orvik_db::queries::auth";
constexpr const char* kOldestFirst = "ORDER BY created_at, rowid";
constexpr const char* kColumns =
    "id, username, mc_uuid, is_active, expires_at, created_at,\n"
    "msa_refresh_token, mc_access_token, xuid";

AuthProfileRow decode_auth_profile_row(const Statement& s) {
  AuthProfileRow r;
  r.id = s.text("id");
  r.username = s.text("username");
  r.mc_uuid = s.text("mc_uuid");
  r.is_active = s.int64("is_active");
  r.expires_at = s.text("expires_at");
  r.created_at = s.text("created_at");
  r.msa_refresh_token = s.text("msa_refresh_token");
  r.mc_access_token = s.text("mc_access_token");
  r.xuid = s.text("xuid");
  return r;
}

std::vector<AuthProfileRow> read_rows(Pool& pool, const std::string& sql) {
  auto conn = pool.acquire();
  Statement s(conn->get(), sql);
  std::vector<AuthProfileRow> rows;
  while (s.step()) rows.push_back(decode_auth_profile_row(s));
  return rows;
}

}  // namespace

AuthProfileRow decrypt_profile_tokens(const crypto::TokenCipher& cipher, AuthProfileRow row) {
  row.msa_refresh_token = cipher.decrypt_token(row.msa_refresh_token);
  row.mc_access_token = cipher.decrypt_token(row.mc_access_token);
  return row;
}

void db_insert_profile(Pool& pool, const AuthProfileRow& row) {
  const auto& cipher = pool.cipher();
  std::string refresh = cipher.encrypt_token(row.msa_refresh_token);
  std::string access = cipher.encrypt_token(row.mc_access_token);

  auto conn = pool.acquire();
  Transaction tx(*conn);
  conn->exec("UPDATE auth_profiles SET is_active = 0");
  Statement(conn->get(),
            "INSERT INTO auth_profiles (id, username, mc_uuid, is_active, expires_at, msa_refresh_token, "
            "mc_access_token, xuid)\n"
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(row.id, row.username, row.mc_uuid, row.is_active, row.expires_at, refresh, access, row.xuid)
      .run();
  tx.commit();
}

AuthProfileRow db_store_signed_in_profile(Pool& pool, AuthProfileRow row) {
  const auto& cipher = pool.cipher();
  std::string refresh = cipher.encrypt_token(row.msa_refresh_token);
  std::string access = cipher.encrypt_token(row.mc_access_token);
  row.is_active = 1;

  auto conn = pool.acquire();
  Transaction tx(*conn);
  std::optional<std::string> existing;
  {
    Statement find(conn->get(), fmt::format("SELECT id FROM auth_profiles\n"
                                            "WHERE lower(replace(mc_uuid, '-', '')) = lower(replace(?, '-', ''))\n"
                                            "{} LIMIT 1",
                                            kOldestFirst));
    find.bind(1, row.mc_uuid);
    if (find.step()) existing = find.text("id");
  }
  conn->exec("UPDATE auth_profiles SET is_active = 0");
  if (existing) {
    row.id = *existing;
    Statement(conn->get(),
              "UPDATE auth_profiles\n"
              "SET username = ?, mc_uuid = ?, is_active = 1, expires_at = ?, msa_refresh_token = ?, "
              "mc_access_token = ?, xuid = ?\n"
              "WHERE id = ?")
        .bind_all(row.username, row.mc_uuid, row.expires_at, refresh, access, row.xuid, row.id)
        .run();
  } else {
    Statement(conn->get(),
              "INSERT INTO auth_profiles (id, username, mc_uuid, is_active, expires_at, msa_refresh_token, "
              "mc_access_token, xuid)\n"
              "VALUES (?, ?, ?, 1, ?, ?, ?, ?)")
        .bind_all(row.id, row.username, row.mc_uuid, row.expires_at, refresh, access, row.xuid)
        .run();
  }
  {
    Statement created(conn->get(), "SELECT created_at FROM auth_profiles WHERE id = ?");
    created.bind(1, row.id);
    if (created.step()) row.created_at = created.text("created_at");
  }
  tx.commit();
  return row;
}

std::vector<AuthProfileRow> db_list_profiles(Pool& pool) {
  auto rows = read_rows(pool, fmt::format("SELECT {} FROM auth_profiles {}", kColumns, kOldestFirst));
  for (auto& row : rows) row = decrypt_profile_tokens(pool.cipher(), std::move(row));
  return rows;
}

std::optional<AuthProfileRow> db_get_active_profile(Pool& pool) {
  auto rows = read_rows(pool, fmt::format("SELECT {} FROM auth_profiles WHERE is_active = 1 LIMIT 1", kColumns));
  if (rows.empty()) return std::nullopt;
  return decrypt_profile_tokens(pool.cipher(), std::move(rows.front()));
}

std::optional<AuthProfileRow> db_get_profile(Pool& pool, const std::string& id) {
  std::optional<AuthProfileRow> row;
  {
    auto conn = pool.acquire();
    Statement s(conn->get(), fmt::format("SELECT {} FROM auth_profiles WHERE id = ?", kColumns));
    s.bind(1, id);
    if (s.step()) row = decode_auth_profile_row(s);
  }
  if (!row) return std::nullopt;
  return decrypt_profile_tokens(pool.cipher(), std::move(*row));
}

void db_set_active_profile(Pool& pool, const std::string& id) {
  auto conn = pool.acquire();
  Transaction tx(*conn);
  conn->exec("UPDATE auth_profiles SET is_active = 0");
  Statement(conn->get(), "UPDATE auth_profiles SET is_active = 1 WHERE id = ?").bind(1, id).run();
  tx.commit();
}

void db_update_profile_tokens(Pool& pool, const std::string& id, const std::string& msa_refresh_token,
                              const std::string& mc_access_token, const std::string& xuid,
                              const std::string& expires_at) {
  const auto& cipher = pool.cipher();
  std::string refresh = cipher.encrypt_token(msa_refresh_token);
  std::string access = cipher.encrypt_token(mc_access_token);
  auto conn = pool.acquire();
  Statement(conn->get(),
            "UPDATE auth_profiles\n"
            "SET msa_refresh_token = ?, mc_access_token = ?, xuid = ?, expires_at = ?\n"
            "WHERE id = ?")
      .bind_all(refresh, access, xuid, expires_at, id)
      .run();
}

void db_delete_profile(Pool& pool, const std::string& id) {
  auto conn = pool.acquire();
  Statement(conn->get(), "DELETE FROM auth_profiles WHERE id = ?").bind(1, id).run();
}

void db_logout_profile(Pool& pool, const std::string& id) {
  auto conn = pool.acquire();
  Transaction tx(*conn);
  Statement(conn->get(), "DELETE FROM auth_profiles WHERE id = ?").bind(1, id).run();
  conn->exec(fmt::format("UPDATE auth_profiles\n"
                         "SET is_active = (id = (SELECT id FROM auth_profiles {} LIMIT 1))",
                         kOldestFirst));
  tx.commit();
}

void db_encrypt_plaintext_tokens(Pool& pool) {
  auto rows = read_rows(pool, fmt::format("SELECT {} FROM auth_profiles", kColumns));
  const auto& cipher = pool.cipher();
  for (const auto& row : rows) {
    bool refresh_sealed = crypto::is_sealed(row.msa_refresh_token);
    bool access_sealed = crypto::is_sealed(row.mc_access_token);
    if (refresh_sealed && access_sealed) continue;
    std::string refresh = refresh_sealed ? row.msa_refresh_token : cipher.encrypt_token(row.msa_refresh_token);
    std::string access = access_sealed ? row.mc_access_token : cipher.encrypt_token(row.mc_access_token);
    {
      auto conn = pool.acquire();
      Statement(conn->get(),
                "UPDATE auth_profiles\n"
                "SET msa_refresh_token = ?, mc_access_token = ?\n"
                "WHERE id = ?")
          .bind_all(refresh, access, row.id)
          .run();
    }
    log::info(kTarget, "Migrated plaintext tokens to encrypted storage for profile {}", row.id);
  }
}

}  // namespace orv::db
