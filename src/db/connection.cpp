/*
 * Wraps SQLite so that failures surface as orv::Error and handles are released by their owners. A
 * Connection opens and configures the database; a Statement is prepared on its raw handle, has its
 * parameters bound, is stepped, and then has the current row read by column name. The reads depend
 * on a name table that the first row fills, so step() must have returned true before them.
 * Transaction brackets work on a connection and rolls back on destruction unless its commit
 * succeeded.
 */
#include "db/connection.hpp"

#include "base/error.hpp"

#include <fmt/format.h>

namespace orv::db {

void throw_db_error(int code, std::string_view message) {
  throw Error(fmt::format("error returned from database: (code: {}) {}", code, message));
}

// Reads the connection's last error, so it must run straight after the failing call, before
// another SQLite call on that handle replaces the code and message.
void throw_db_error(sqlite3* db) { throw_db_error(sqlite3_extended_errcode(db), sqlite3_errmsg(db)); }

Connection::Connection(const std::filesystem::path& path, const ConnectionSettings& settings) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  // SQLite usually hands back a handle even when the open fails, and it must still be closed.
  // Giving it to db_ first means the throws below release it; a null handle leaves the return code
  // as the sole source of the message.
  db_.reset(raw);
  if (rc != SQLITE_OK) {
    if (!raw) throw_db_error(rc, sqlite3_errstr(rc));
    throw_db_error(raw);
  }
  sqlite3_extended_result_codes(raw, 1);
  // SQLite keeps this setting per connection, so the constructor sets it on each one. Without it,
  // ON DELETE CASCADE in the schema may do nothing.
  exec("PRAGMA foreign_keys = ON;");
  sqlite3_busy_timeout(raw, static_cast<int>(settings.busy_timeout.count()));
}

void Connection::exec(std::string_view sql) {
  // sqlite3_exec needs a terminating NUL, which a string_view does not promise.
  std::string text(sql);
  char* message = nullptr;
  int rc = sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    // The message belongs to SQLite, so it is copied before being freed; throwing first would leak
    // it.
    std::string why = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    throw_db_error(sqlite3_extended_errcode(db_.get()), why);
  }
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK)
    throw_db_error(db);
  stmt_.reset(raw);
}

Statement& Statement::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's buffer may go
  // away before step(). Parameter indexes start at 1.
  if (sqlite3_bind_text(stmt_.get(), index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) !=
      SQLITE_OK)
    throw_db_error(db_);
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_.get(), index, value) != SQLITE_OK) throw_db_error(db_);
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
  if (value) return bind(index, std::string_view(*value));
  if (sqlite3_bind_null(stmt_.get(), index) != SQLITE_OK) throw_db_error(db_);
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::int64_t>& value) {
  if (value) return bind(index, *value);
  if (sqlite3_bind_null(stmt_.get(), index) != SQLITE_OK) throw_db_error(db_);
  return *this;
}

Statement& Statement::bind_blob(int index, std::string_view bytes) {
  if (sqlite3_bind_blob(stmt_.get(), index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT) !=
      SQLITE_OK)
    throw_db_error(db_);
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) {
    // Filled once, on the first row: "SELECT version, checksum" gives version 0 and checksum 1. If
    // two columns share a name, emplace keeps the leftmost.
    if (columns_.empty()) {
      int n = sqlite3_column_count(stmt_.get());
      for (int i = 0; i < n; ++i) columns_.emplace(sqlite3_column_name(stmt_.get(), i), i);
    }
    return true;
  }
  if (rc == SQLITE_DONE) return false;
  throw_db_error(db_);
}

void Statement::run() {
  while (step()) {
  }
}

int Statement::column(std::string_view name) const {
  auto it = columns_.find(name);
  if (it == columns_.end()) throw Error(fmt::format("no column found for name: {}", name));
  return it->second;
}

namespace {
std::string_view type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "INTEGER";
    case SQLITE_FLOAT: return "REAL";
    case SQLITE_TEXT: return "TEXT";
    case SQLITE_BLOB: return "BLOB";
    default: return "NULL";
  }
}
}  // namespace

// Must run before the value is fetched, because SQLite's column readers convert between types and
// would turn, say, the text "12" into the integer 12 without complaint.
void Statement::expect_type(int index, std::string_view name, int wanted, bool nullable) const {
  int type = sqlite3_column_type(stmt_.get(), index);
  if (type == wanted || (nullable && type == SQLITE_NULL)) return;
  if (type == SQLITE_NULL) throw Error(fmt::format("error occurred while decoding column \"{}\": unexpected null", name));
  throw Error(fmt::format("error occurred while decoding column \"{}\": mismatched types; expected {}, found {}", name,
                          type_name(wanted), type_name(type)));
}

std::string Statement::text(std::string_view name) const {
  int i = column(name);
  expect_type(i, name, SQLITE_TEXT, false);
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), i));
  if (!p) return std::string();
  // The length comes from SQLite, not from a search for NUL, so text with embedded NULs stays
  // whole.
  return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), i)));
}

std::optional<std::string> Statement::optional_text(std::string_view name) const {
  int i = column(name);
  expect_type(i, name, SQLITE_TEXT, true);
  if (sqlite3_column_type(stmt_.get(), i) == SQLITE_NULL) return std::nullopt;
  return text(name);
}

std::int64_t Statement::int64(std::string_view name) const {
  int i = column(name);
  expect_type(i, name, SQLITE_INTEGER, false);
  return sqlite3_column_int64(stmt_.get(), i);
}

std::optional<std::int64_t> Statement::optional_int64(std::string_view name) const {
  int i = column(name);
  expect_type(i, name, SQLITE_INTEGER, true);
  if (sqlite3_column_type(stmt_.get(), i) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_int64(stmt_.get(), i);
}

std::string Statement::blob(std::string_view name) const {
  int i = column(name);
  expect_type(i, name, SQLITE_BLOB, false);
  auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_.get(), i));
  // SQLite returns a null pointer for a zero-length blob; the "" stands in so that std::string
  // never receives null.
  return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), i)));
}

Transaction::Transaction(Connection& conn) : conn_(conn) { conn_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (!open_) return;
  // Calls SQLite directly because exec() throws, which a destructor must not do; a failed rollback
  // is ignored.
  sqlite3_exec(conn_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
  conn_.exec("COMMIT");
  // Cleared after COMMIT succeeds. If exec() throws, open_ stays true and the destructor still
  // rolls back.
  open_ = false;
}

}  // namespace orv::db
