/*
 * Checks the built-in migrations and what opening a database does with them. The first test
 * compares the migrations with pinned values; the others put a database file in a chosen state,
 * open it, and then read the migration table and the schema. That state comes from applying the
 * first few migrations by hand, or from a full open followed by edits to _selvo_migrations. It has
 * to be in place before the open under test, since that open compares the table with the built-in
 * list.
 */
#include "db/migrations.hpp"

#include "db/connection.hpp"
#include "db/db_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

namespace orv::db {
namespace {

using test::DbTest;

// Two lower-case digits per byte, so 0x0a gives "0a". The loop variable is unsigned because a
// negative char would widen to a negative int and print as eight digits; the width is set again
// for each byte because a stream drops it after one output.
std::string hex(const std::string& bytes) {
  std::ostringstream out;
  for (unsigned char c : bytes) out << std::hex << std::setw(2) << std::setfill('0') << int(c);
  return out.str();
}

// The checksums are stored in every database; a change here means a changed migration
// text, which makes existing databases refuse to open.
TEST(Migrations, TextsAndChecksumsArePinned) {
  const auto& all = built_in_migrations();
  // Fatal on a mismatch, because the loop below indexes two arrays of five entries by position in
  // this list.
  ASSERT_EQ(all.size(), 5u);
  const char* expected[] = {
      "14a968733595ea43cfebf1e408224d333df14b8ba972df718e99229422752582f600ea2724938b63c86f6a177577705d",
      "5cc6de5ea796ddf7e6b5075d6cdff65d8e7739ff9b39d5be4f192155655e2c592b10b75e7bfef5e15e849b372668db77",
      "788979fa956cf1f75ae626a3d3f6f5f1316bd223f40e0c122460befdac401d61d254d584bc4efee55d0d37ef83156299",
      "a04f8c343a92384213bb68a28ba5da558c571597af87237318fb372df4983331d6ab154c813802ff0b1f232300d48db2",
      "e7f2c581221db436be5b32a3660e2a70cc9f2f720adfd7cdacdfe823d8f8162fbd9baaebdc49e579acd757c7cc3004e2",
  };
  const char* descriptions[] = {"initial", "add tokens", "add xuid", "instance name unique", "modpack tracking"};
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].version, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(all[i].description, descriptions[i]);
    EXPECT_EQ(hex(all[i].checksum), expected[i]) << "version " << all[i].version;
    EXPECT_TRUE(all[i].sql.ends_with("\r\n"));
    // Every line ends with CR LF: no bare LF anywhere.
    for (std::size_t p = all[i].sql.find('\n'); p != std::string_view::npos; p = all[i].sql.find('\n', p + 1))
      ASSERT_EQ(all[i].sql[p - 1], '\r') << "version " << all[i].version << " at " << p;
  }
  // Column spacing is pinned as well: the text is stored with its exact blanks, and another blank
  // would give another checksum.
  EXPECT_THAT(std::string(all[1].sql), ::testing::HasSubstr("mc_access_token  TEXT NOT NULL DEFAULT '';\r\n"));
  EXPECT_THAT(std::string(all[0].sql), ::testing::HasSubstr("    minecraft_version   TEXT NOT NULL,\r\n"));
}

class MigrationRun : public DbTest {
 protected:
  // Applies migrations 1..n only, as an older program would have.
  void migrate_to(std::int64_t n) {
    // A bare connection runs no migrations by itself, so the table and its rows are written here
    // in the shape the real opening expects. The file must not have the table yet. The loop relies
    // on ascending versions: with n = 3 it runs 1, 2 and 3 and leaves at 4.
    Connection conn(db_path(), {});
    conn.exec(
        "CREATE TABLE _selvo_migrations (version BIGINT PRIMARY KEY, description TEXT NOT NULL, "
        "installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, success BOOLEAN NOT NULL, "
        "checksum BLOB NOT NULL, execution_time BIGINT NOT NULL)");
    for (const auto& m : built_in_migrations()) {
      if (m.version > n) break;
      conn.exec(m.sql);
      Statement(conn.get(), "INSERT INTO _selvo_migrations (version, description, success, checksum, execution_time) "
                            "VALUES (?, ?, 1, ?, 0)")
          .bind(1, m.version)
          .bind(2, m.description)
          .bind_blob(3, m.checksum)
          .run();
    }
  }
  // Gives an empty string when the open succeeds, so comparing with an expected message also fails
  // if nothing was thrown.
  std::string open_error() {
    try {
      open();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(MigrationRun, FreshFolderGetsWalAndFiveRowsAndReopenChangesNothing) {
  std::filesystem::path nested = data_dir() / "a" / "Orvikan" / "orvik.db";
  {
    auto pool = open_pool(nested, store_);
    auto conn = pool->acquire();
    Statement s(conn->get(), "PRAGMA journal_mode");
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.text("journal_mode"), "wal");
  }
  Connection conn(nested, {});
  auto rows = [&] {
    std::vector<std::string> out;
    // The execution time enters only as the flag timed, since its value varies between runs.
    // installed_on comes last, so a prefix such as "1 initial 1 48 1 " can be checked without
    // knowing the time: version, description, success, checksum length, timed.
    Statement s(conn.get(),
                "SELECT version, description, success, length(checksum) AS n, execution_time >= 0 AS timed, "
                "installed_on FROM _selvo_migrations ORDER BY version");
    while (s.step())
      out.push_back(std::to_string(s.int64("version")) + " " + s.text("description") + " " +
                    std::to_string(s.int64("success")) + " " + std::to_string(s.int64("n")) + " " +
                    std::to_string(s.int64("timed")) + " " + s.text("installed_on"));
    return out;
  };
  auto first = rows();
  ASSERT_EQ(first.size(), 5u);
  EXPECT_THAT(first[0], ::testing::StartsWith("1 initial 1 48 1 "));
  EXPECT_THAT(first[3], ::testing::StartsWith("4 instance name unique 1 48 1 "));
  EXPECT_TRUE(std::filesystem::is_regular_file(nested.parent_path() / "enc.key"));

  // The returned pool is dropped at once; what matters is that a second opening leaves the rows
  // alone.
  open_pool(nested, store_);
  EXPECT_EQ(rows(), first);  // nothing applied twice, execution times unchanged
}

TEST_F(MigrationRun, OlderDatabaseGetsTheRest) {
  migrate_to(3);
  exec("INSERT INTO instances (id, name, minecraft_version) VALUES ('a', 'One', '1.20.1')");
  open();
  EXPECT_EQ(number("SELECT COUNT(*) FROM _selvo_migrations"), 5);
  EXPECT_EQ(number("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_instances_name'"), 1);
  EXPECT_EQ(number("SELECT COUNT(*) FROM pragma_table_info('instances') WHERE name = 'modpack_version_id'"), 1);
  EXPECT_EQ(number("SELECT COUNT(*) FROM instances"), 1);
}

TEST_F(MigrationRun, FailingMigrationRollsBackAndStops) {
  migrate_to(3);
  // Equal names are allowed up to version 3; the unique index that version 4 builds cannot be
  // created over them.
  exec("INSERT INTO instances (id, name, minecraft_version) VALUES ('a', 'Same', '1.20.1'), ('b', 'Same', '1.20.1')");
  EXPECT_EQ(open_error(),
            "while executing migration 4: error returned from database: (code: 2067) UNIQUE constraint failed: "
            "instances.name");
  // Version 5 was not tried after 4 failed, and no row for 4 was left behind. The missing index
  // shows that the schema change was undone together with the row.
  EXPECT_EQ(number("SELECT MAX(version) FROM _selvo_migrations"), 3);
  EXPECT_EQ(number("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_instances_name'"), 0);
}

TEST_F(MigrationRun, RefusesWhatItDidNotWrite) {
  struct Case {
    const char* name;
    const char* sql;
    const char* error;
  } cases[] = {
      {"tampered checksum", "UPDATE _selvo_migrations SET checksum = zeroblob(48) WHERE version = 2",
       "migration 2 was previously applied but has been modified"},
      {"short checksum", "UPDATE _selvo_migrations SET checksum = substr(checksum, 1, 47) WHERE version = 3",
       "migration 3 was previously applied but has been modified"},
      {"unknown version",
       "INSERT INTO _selvo_migrations (version, description, success, checksum, execution_time) "
       "VALUES (6, 'future', 1, zeroblob(48), 1)",
       "migration 6 was previously applied but is missing in the resolved migrations"},
      {"dirty row", "UPDATE _selvo_migrations SET success = 0 WHERE version IN (4, 5)",
       "migration 4 is partially applied; fix and remove row from `_selvo_migrations` table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case leaves a database that refuses to open, so the next one starts from an empty
    // folder. The 47-byte case keeps a correct prefix, which shows that length counts too; the
    // dirty case marks 4 and 5, and the lower version is the one reported.
    std::filesystem::remove_all(data_dir());
    std::filesystem::create_directories(data_dir());
    open();
    exec(c.sql);
    EXPECT_EQ(open_error(), c.error);
  }
}

TEST_F(MigrationRun, UnknownVersionStopsBeforeApplyingAnything) {
  migrate_to(2);
  exec("INSERT INTO _selvo_migrations (version, description, success, checksum, execution_time) "
       "VALUES (7, 'future', 1, zeroblob(48), 1)");
  EXPECT_EQ(open_error(), "migration 7 was previously applied but is missing in the resolved migrations");
  // The three rows are 1, 2 and the added 7. Versions 3 to 5 were pending, and the absent xuid
  // column shows that the check for unknown versions comes before the first pending migration
  // runs.
  EXPECT_EQ(number("SELECT COUNT(*) FROM _selvo_migrations"), 3);
  EXPECT_EQ(number("SELECT COUNT(*) FROM pragma_table_info('auth_profiles') WHERE name = 'xuid'"), 0);
}

}  // namespace
}  // namespace orv::db
