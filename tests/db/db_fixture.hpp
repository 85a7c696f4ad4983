#pragma once
// A data directory with an in-memory credential store, and raw SQL on the database.

#include "db/database.hpp"
#include "platform/credential_store.hpp"
#include "support/temp_dir.hpp"

#include <cstdint>
#include <string>

namespace orv::test {

class DbTest : public DataDirTest {
 protected:
  std::filesystem::path db_path() const { return data_dir() / "orvik.db"; }
  db::PoolPtr open() { return db::open_pool(db_path(), store_); }

  // Runs SQL on a connection of its own, outside any pool.
  void exec(const std::string& sql) const {
    db::Connection conn(db_path(), {});
    conn.exec(sql);
  }
  std::int64_t number(const std::string& sql) const {
    db::Connection conn(db_path(), {});
    db::Statement s(conn.get(), "SELECT (" + sql + ") AS v");
    s.step();
    return s.int64("v");
  }
  std::string text(const std::string& sql) const {
    db::Connection conn(db_path(), {});
    db::Statement s(conn.get(), "SELECT (" + sql + ") AS v");
    s.step();
    return s.text("v");
  }

  platform::MemoryCredentialStore store_;
};

}  // namespace orv::test
