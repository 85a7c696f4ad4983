/*
 * Brings a database up to the current schema by running numbered SQL texts in order and recording
 * each with a checksum of its text. run_migrations takes one pooled connection, creates the record
 * table if needed, and checks the recorded rows before it changes the schema. It then walks the
 * built-in list, comparing checksums for versions already recorded and calling apply for the rest.
 * Each migration commits together with its own row, so a failure leaves earlier versions in place
 * and the next run resumes at the one that failed.
 */
#include "db/migrations.hpp"

#include "base/error.hpp"
#include "db/connection.hpp"
#include "db/pool.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <chrono>
#include <map>
#include <optional>

namespace orv::db {

namespace {

// Stored format: every byte of these texts is covered by the recorded checksums.
constexpr std::string_view kInitial =
    "-- Orvikan schema, first version: accounts, game instances and installed mods.\r\n"
    "-- Later columns and indexes come in the migrations that follow.\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS auth_profiles (\r\n"
    "    id          TEXT PRIMARY KEY,\r\n"
    "    username    TEXT NOT NULL,\r\n"
    "    mc_uuid     TEXT NOT NULL,\r\n"
    "    is_active   INTEGER NOT NULL DEFAULT 0,\r\n"
    "    expires_at  TEXT NOT NULL,\r\n"
    "    created_at  TEXT NOT NULL DEFAULT (datetime('now'))\r\n"
    ");\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS instances (\r\n"
    "    id                  TEXT PRIMARY KEY,\r\n"
    "    name                TEXT NOT NULL,\r\n"
    "    minecraft_version   TEXT NOT NULL,\r\n"
    "    loader              TEXT NOT NULL DEFAULT 'vanilla',\r\n"
    "    loader_version      TEXT,\r\n"
    "    memory_min_mb       INTEGER NOT NULL DEFAULT 512,\r\n"
    "    memory_max_mb       INTEGER NOT NULL DEFAULT 2048,\r\n"
    "    extra_jvm_args      TEXT NOT NULL DEFAULT '[]',\r\n"
    "    extra_game_args     TEXT NOT NULL DEFAULT '[]',\r\n"
    "    resolution_width    INTEGER,\r\n"
    "    resolution_height   INTEGER,\r\n"
    "    java_override       TEXT,\r\n"
    "    icon                TEXT NOT NULL DEFAULT 'default',\r\n"
    "    notes               TEXT NOT NULL DEFAULT '',\r\n"
    "    playtime_seconds    INTEGER NOT NULL DEFAULT 0,\r\n"
    "    last_played         TEXT,\r\n"
    "    created_at          TEXT NOT NULL DEFAULT (datetime('now'))\r\n"
    ");\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS installed_mods (\r\n"
    "    id              TEXT PRIMARY KEY,\r\n"
    "    instance_id     TEXT NOT NULL REFERENCES instances(id) ON DELETE CASCADE,\r\n"
    "    project_id      TEXT NOT NULL,\r\n"
    "    version_id      TEXT NOT NULL,\r\n"
    "    filename        TEXT NOT NULL,\r\n"
    "    sha512          TEXT,\r\n"
    "    source          TEXT NOT NULL DEFAULT 'modrinth',\r\n"
    "    installed_at    TEXT NOT NULL DEFAULT (datetime('now'))\r\n"
    ");\r\n"
    "\r\n";

// SQLite accepts a NOT NULL column on an existing table only with a non-null default, so profiles
// already stored get empty tokens.
constexpr std::string_view kAddTokens =
    "-- Store auth tokens in DB (keyring unreliable on some Windows configs)\r\n"
    "ALTER TABLE auth_profiles ADD COLUMN msa_refresh_token TEXT NOT NULL DEFAULT '';\r\n"
    "ALTER TABLE auth_profiles ADD COLUMN mc_access_token  TEXT NOT NULL DEFAULT '';\r\n";

constexpr std::string_view kAddXuid =
    "-- Add Xbox User ID (XUID) needed for Minecraft 1.18+ session auth\r\n"
    "ALTER TABLE auth_profiles ADD COLUMN xuid TEXT NOT NULL DEFAULT '';\r\n";

// Creating the index fails if two stored instances share a name. apply then rolls back, and the
// run stops at version 4 with version 5 untried.
constexpr std::string_view kInstanceNameUnique =
    "-- Enforce unique instance names (used as folder names on disk)\r\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_instances_name ON instances(name);\r\n";

// These columns have no default and allow NULL, so instances that existed before read as NULL in
// all three.
constexpr std::string_view kModpackTracking =
    "-- Track which modpack (Modrinth or CurseForge) an instance was created from,\r\n"
    "-- so we can check for and apply updates.\r\n"
    "ALTER TABLE instances ADD COLUMN modpack_source     TEXT;   -- 'modrinth' | 'curseforge'\r\n"
    "ALTER TABLE instances ADD COLUMN modpack_project_id TEXT;   -- Modrinth project UUID or CF mod ID\r\n"
    "ALTER TABLE instances ADD COLUMN modpack_version_id TEXT;   -- Modrinth version UUID or CF file ID\r\n";

// Run at each start, hence IF NOT EXISTS. This text has no version or checksum of its own, so the
// stored checksums do not cover it.
constexpr std::string_view kBookkeeping =
    "CREATE TABLE IF NOT EXISTS _selvo_migrations (\n"
    "    version BIGINT PRIMARY KEY,\n"
    "    description TEXT NOT NULL,\n"
    "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
    "    success BOOLEAN NOT NULL,\n"
    "    checksum BLOB NOT NULL,\n"
    "    execution_time BIGINT NOT NULL\n"
    ");";

// Returns the 48 raw digest bytes, not hex, because they are stored and compared as a BLOB.
std::string sha384(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha384(), nullptr) != 1)
    throw Error("SHA-384 unavailable");
  return std::string(reinterpret_cast<const char*>(digest), len);
}

// Computes the checksum from the same text that will be run, so the two cannot drift apart. The
// views are kept as they are, so the texts must outlive the result; string literals do.
SchemaMigration make(std::int64_t version, std::string_view description, std::string_view sql) {
  return SchemaMigration{version, description, sql, sha384(sql)};
}

// Runs `step`, turning a failure into "while executing migrations: {}".
template <typename F>
auto bookkeeping(F&& step) {
  // Passes the step's result through, void included. It separates failures of the runner's own
  // work from those of a migration's SQL, which apply reports with the version number.
  try {
    return step();
  } catch (const std::exception& e) {
    throw Error(std::string("while executing migrations: ") + e.what());
  }
}

// Runs one migration in its own transaction, which takes the write lock at once. SQLite rolls back
// schema changes too, so a text with two ALTER statements leaves neither behind if the second
// fails.
void apply(Connection& conn, const SchemaMigration& m) {
  // Held by pointer so that it outlives the lambda and can be destroyed early, rolling back before
  // the error is thrown.
  auto tx = bookkeeping([&] { return std::make_unique<Transaction>(conn); });
  auto start = std::chrono::steady_clock::now();
  try {
    conn.exec(m.sql);
  } catch (const std::exception& e) {
    tx.reset();  // rolls back
    throw Error(fmt::format("while executing migration {}: {}", m.version, e.what()));
  }
  bookkeeping([&] {
    // Inserted before the commit, so the schema change and its record appear together or not at
    // all. Without that, a crash in between would make the next run add the same columns again.
    // The -1 marks a time not yet known.
    Statement insert(conn.get(),
                     "INSERT INTO _selvo_migrations (version, description, success, checksum, execution_time) "
                     "VALUES (?, ?, TRUE, ?, -1)");
    insert.bind(1, m.version).bind(2, m.description).bind_blob(3, m.checksum).run();
    tx->commit();
  });
  auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  bookkeeping([&] {
    // The elapsed time includes the commit, so it can only be stored afterwards, in nanoseconds: 3
    // ms becomes 3000000. If this update fails the run throws, but the migration stays recorded
    // and is not repeated.
    Statement update(conn.get(), "UPDATE _selvo_migrations SET execution_time = ? WHERE version = ?");
    update.bind_all(static_cast<std::int64_t>(elapsed.count()), m.version).run();
  });
}

}  // namespace

const std::vector<SchemaMigration>& built_in_migrations() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The order here is the order of application; new versions belong at the end.
  static const std::vector<SchemaMigration> all = {
      make(1, "initial", kInitial),
      make(2, "add tokens", kAddTokens),
      make(3, "add xuid", kAddXuid),
      make(4, "instance name unique", kInstanceNameUnique),
      make(5, "modpack tracking", kModpackTracking),
  };
  return all;
}

void run_migrations(Pool& pool) {
  const auto& migrations = built_in_migrations();
  // The lease must live as long as conn, which refers to the connection inside it.
  auto lease = bookkeeping([&] { return pool.acquire(); });
  Connection& conn = *lease;
  bookkeeping([&] { conn.exec(kBookkeeping); });

  auto dirty = bookkeeping([&] {
    // apply records TRUE only, so a false row was not written by it. The schema's state is then
    // unknown, and the run stops rather than build on it.
    Statement s(conn.get(), "SELECT version FROM _selvo_migrations WHERE success = false ORDER BY version LIMIT 1");
    return s.step() ? std::optional<std::int64_t>(s.int64("version")) : std::nullopt;
  });
  if (dirty)
    throw Error(fmt::format(
        "migration {} is partially applied; fix and remove row from `_selvo_migrations` table", *dirty));

  // Copies the rows out so that the SELECT is finalised before any migration starts its
  // transaction.
  auto applied = bookkeeping([&] {
    std::map<std::int64_t, std::string> rows;
    Statement s(conn.get(), "SELECT version, checksum FROM _selvo_migrations ORDER BY version");
    while (s.step()) rows.emplace(s.int64("version"), s.blob("checksum"));
    return rows;
  });

  // A recorded version outside the list, such as 6 in a database used by a newer program, stops
  // the run before anything is applied.
  for (const auto& [version, checksum] : applied) {
    bool known = false;
    for (const auto& m : migrations) known = known || m.version == version;
    if (!known)
      throw Error(fmt::format("migration {} was previously applied but is missing in the resolved migrations", version));
  }

  // With versions 1 to 3 recorded, their checksums are compared and then 4 and 5 are applied. A
  // database that is up to date goes through comparisons only.
  for (const auto& m : migrations) {
    auto it = applied.find(m.version);
    if (it == applied.end()) {
      apply(conn, m);
    } else if (it->second != m.checksum) {
      throw Error(fmt::format("migration {} was previously applied but has been modified", m.version));
    }
  }
}

}  // namespace orv::db
