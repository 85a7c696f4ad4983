#pragma once
// RAII handles on SQLite: a connection, a prepared statement with bound parameters and
// strict column reads by name, and a write transaction.

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::db {

// "error returned from database: (code: N) message", with the extended result code.
[[noreturn]] void throw_db_error(sqlite3* db);
[[noreturn]] void throw_db_error(int code, std::string_view message);

struct ConnectionSettings {
  std::chrono::milliseconds busy_timeout{5000};
};

class Connection {
 public:
  // Opens read-write, creating the file when missing; foreign keys on, extended result
  // codes and the busy wait set before any other statement. Throws orv::Error.
  Connection(const std::filesystem::path& path, const ConnectionSettings& settings);
  sqlite3* get() const { return db_.get(); }

  // Runs one or more statements without parameters.
  void exec(std::string_view sql);

 private:
  struct Close {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  std::unique_ptr<sqlite3, Close> db_;
};

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);

  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, const std::optional<std::string>& value);
  Statement& bind(int index, const std::optional<std::int64_t>& value);
  Statement& bind_blob(int index, std::string_view bytes);

  // Binds every value in order, starting at parameter 1.
  template <typename... Values>
  Statement& bind_all(const Values&... values) {
    int index = 0;
    (bind(++index, values), ...);
    return *this;
  }

  // Steps once: true when a row is ready.
  bool step();
  // Steps to the end, ignoring rows.
  void run();

  // Column reads of the current row by name. The stored type must fit the field:
  // text fields take TEXT only, integer fields INTEGER only, optional fields also NULL.
  std::string text(std::string_view column) const;
  std::optional<std::string> optional_text(std::string_view column) const;
  std::int64_t int64(std::string_view column) const;
  std::optional<std::int64_t> optional_int64(std::string_view column) const;
  std::string blob(std::string_view column) const;

 private:
  struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
  };
  int column(std::string_view name) const;
  void expect_type(int index, std::string_view name, int wanted, bool nullable) const;

  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
  std::map<std::string, int, std::less<>> columns_;
};

// A write transaction begun with BEGIN IMMEDIATE, so it takes the write lock under the
// busy wait. Rolled back unless commit() ran.
class Transaction {
 public:
  explicit Transaction(Connection& conn);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Connection& conn_;
  bool open_ = true;
};

}  // namespace orv::db
