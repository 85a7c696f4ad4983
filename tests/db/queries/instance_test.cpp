/*
 * Tests the queries on the instances table: reading, inserting, editing, counting play time and
 * deleting. Each test gets a freshly opened pool, writes rows built by one helper and compares
 * them with what the readers return, using raw SQL where a state cannot be reached through the
 * queries. Two rules run through the tests: creation time belongs to the database, and play time
 * changes only through db_add_playtime, so an edit based on an older copy cannot undo either.
 */
#include "db/queries/instance.hpp"

#include "db/queries/mods.hpp"
#include "db/db_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include "support/error_of.hpp"

namespace orv::db {
namespace {

using orv::test::error_of;

using ::testing::MatchesRegex;

// Every optional field gets a value, so a column that is lost or swapped shows up when whole rows
// are compared. Tests build on the 3600 seconds of play time set here.
InstanceRow instance(std::string id, std::string name) {
  InstanceRow r;
  r.id = std::move(id);
  r.name = std::move(name);
  r.minecraft_version = "1.20.1";
  r.loader = "fabric";
  r.loader_version = "0.15.7";
  r.memory_min_mb = 1024;
  r.memory_max_mb = 4096;
  r.extra_jvm_args = R"(["-XX:+UseG1GC"])";
  r.extra_game_args = "[]";
  r.resolution_width = 1280;
  r.resolution_height = 720;
  r.java_override = "/opt/java/bin/java";
  r.icon = "default";
  r.notes = "notes";
  r.playtime_seconds = 3600;
  r.last_played = "2025-03-01T18:04:05.123+00:00";
  r.created_at = "2020-01-01T00:00:00+00:00";
  r.modpack_source = "modrinth";
  r.modpack_project_id = "P1";
  r.modpack_version_id = "V1";
  return r;
}

class InstanceQueries : public test::DbTest {
 protected:
  void SetUp() override { pool_ = open(); }
  PoolPtr pool_;
};

TEST_F(InstanceQueries, EmptyTable) {
  EXPECT_TRUE(db_list_instances(*pool_).empty());
  EXPECT_FALSE(db_get_instance(*pool_, "none"));
  EXPECT_FALSE(db_count_instances_by_name(*pool_, "Any", std::nullopt));
}

TEST_F(InstanceQueries, InsertedRowReadsBackWithTheDatabasesCreationTime) {
  InstanceRow row = instance("a", "Alpha");
  db_insert_instance(*pool_, row);
  auto back = db_get_instance(*pool_, "a");
  ASSERT_TRUE(back);
  // The helper's created_at has a T and an offset and cannot match this pattern, so a match proves
  // that the given value was replaced. It is then copied into the expected row so that everything
  // else can be compared.
  EXPECT_THAT(back->created_at, MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
  row.created_at = back->created_at;
  EXPECT_EQ(*back, row);
}

TEST_F(InstanceQueries, ListsNewestFirst) {
  db_insert_instance(*pool_, instance("old", "Old"));
  db_insert_instance(*pool_, instance("new", "New"));
  // The times are set by hand, one second apart, because two quick inserts could share a second
  // and leave the order open.
  exec("UPDATE instances SET created_at = '2024-01-01 10:00:00' WHERE id = 'old'");
  exec("UPDATE instances SET created_at = '2024-01-01 10:00:01' WHERE id = 'new'");
  auto rows = db_list_instances(*pool_);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "new");
  EXPECT_EQ(rows[1].id, "old");
}

TEST_F(InstanceQueries, NamesAreUniqueAndCaseSensitive) {
  db_insert_instance(*pool_, instance("a", "Alpha"));
  // The id is new and the name taken, so the unique index reports 2067, which is 19 + 8 * 256. The
  // next insert turns this round and gets the primary key's 1555, 19 + 6 * 256.
  EXPECT_EQ(error_of([&] { db_insert_instance(*pool_, instance("b", "Alpha")); }),
            "error returned from database: (code: 2067) UNIQUE constraint failed: instances.name");
  EXPECT_EQ(error_of([&] { db_insert_instance(*pool_, instance("a", "Other")); }),
            "error returned from database: (code: 1555) UNIQUE constraint failed: instances.id");
  EXPECT_EQ(db_list_instances(*pool_).size(), 1u);

  EXPECT_TRUE(db_count_instances_by_name(*pool_, "Alpha", std::nullopt));
  // The last argument names an instance to leave out of the search. Alpha belongs to a, so it is
  // taken for b but free for a itself, which lets an instance be saved under its own name.
  EXPECT_TRUE(db_count_instances_by_name(*pool_, "Alpha", std::string("b")));
  EXPECT_FALSE(db_count_instances_by_name(*pool_, "Alpha", std::string("a")));
  EXPECT_FALSE(db_count_instances_by_name(*pool_, "alpha", std::nullopt));

  db_insert_instance(*pool_, instance("b", "Beta"));
  InstanceRow rename = instance("b", "Alpha");
  EXPECT_THAT(error_of([&] { db_update_instance(*pool_, rename); }), ::testing::HasSubstr("(code: 2067)"));
}

TEST_F(InstanceQueries, UpdateStoresNullsAndKeepsPlayTime) {
  db_insert_instance(*pool_, instance("a", "Alpha"));
  // This copy still holds 3600 seconds and goes stale with the next call.
  InstanceRow read = *db_get_instance(*pool_, "a");

  // The game ends while the edit is open: its play time must survive the update.
  db_add_playtime(*pool_, "a", 120, "2025-03-02T10:00:00+00:00");

  InstanceRow edited = read;
  edited.name = "Renamed";
  edited.loader_version.reset();
  edited.resolution_width.reset();
  edited.java_override.reset();
  edited.modpack_source.reset();
  // A changed creation time is passed in to show that the update ignores it.
  edited.created_at = "1999-01-01 00:00:00";
  db_update_instance(*pool_, edited);

  InstanceRow back = *db_get_instance(*pool_, "a");
  EXPECT_EQ(back.name, "Renamed");
  EXPECT_FALSE(back.loader_version);
  EXPECT_FALSE(back.resolution_width);
  EXPECT_EQ(back.resolution_height, 720);
  EXPECT_FALSE(back.java_override);
  EXPECT_FALSE(back.modpack_source);
  EXPECT_EQ(back.created_at, read.created_at);
  // 3600 from the insert plus the 120 added after the copy was read; writing the copy's own value
  // would have given 3600.
  EXPECT_EQ(back.playtime_seconds, 3720);
  EXPECT_EQ(back.last_played, "2025-03-02T10:00:00+00:00");
  // Checks in the table itself that a cleared field becomes NULL and not an empty text.
  EXPECT_EQ(number("SELECT COUNT(*) FROM instances WHERE loader_version IS NULL AND java_override IS NULL"), 1);
}

TEST_F(InstanceQueries, PlayTimeAddsUp) {
  db_insert_instance(*pool_, instance("a", "Alpha"));
  // Zero seconds add nothing but still record when the game was last played.
  db_add_playtime(*pool_, "a", 0, "2025-03-01T00:00:00+00:00");
  EXPECT_EQ(db_get_instance(*pool_, "a")->playtime_seconds, 3600);
  EXPECT_EQ(db_get_instance(*pool_, "a")->last_played, "2025-03-01T00:00:00+00:00");

  // Both additions have to count: 3600 + 60 + 90 = 3750. If the sum were read first and written
  // back later, one thread could overwrite the other and leave 3660 or 3690. Which last_played
  // wins depends on timing, so it is not checked.
  std::thread t1([&] { db_add_playtime(*pool_, "a", 60, "x"); });
  std::thread t2([&] { db_add_playtime(*pool_, "a", 90, "y"); });
  t1.join();
  t2.join();
  EXPECT_EQ(db_get_instance(*pool_, "a")->playtime_seconds, 3750);
}

TEST_F(InstanceQueries, MissingIdsChangeNothing) {
  db_insert_instance(*pool_, instance("a", "Alpha"));
  // An update with an unknown id must not create a row; the single row counted below shows that.
  db_update_instance(*pool_, instance("ghost", "Ghost"));
  db_add_playtime(*pool_, "ghost", 10, "t");
  db_delete_instance(*pool_, "ghost");
  auto rows = db_list_instances(*pool_);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].playtime_seconds, 3600);
}

TEST_F(InstanceQueries, DeleteTakesInstalledModsAlong) {
  db_insert_instance(*pool_, instance("a", "Alpha"));
  db_insert_instance(*pool_, instance("b", "Beta"));
  db_insert_installed_mod(*pool_, {"m1", "a", "p", "v", "a.jar", std::nullopt, "modrinth", "2025-01-01T00:00:00+00:00"});
  db_insert_installed_mod(*pool_, {"m2", "b", "p", "v", "b.jar", std::nullopt, "modrinth", "2025-01-01T00:00:00+00:00"});
  db_delete_instance(*pool_, "a");
  EXPECT_FALSE(db_get_instance(*pool_, "a"));
  // The mods of a go with it, while the total of one shows that the mod of b stayed.
  EXPECT_EQ(number("SELECT COUNT(*) FROM installed_mods WHERE instance_id = 'a'"), 0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM installed_mods"), 1);
}

TEST_F(InstanceQueries, DecodingIsStrict) {
  db_insert_instance(*pool_, instance("a", "Alpha"));
  // SQLite columns accept values of other types: 'lots' stays text in an integer column, 12.5
  // stays a real because it has no exact integer form, and a blob stays a blob. The readers must
  // refuse these instead of converting them, and name the column.
  struct Case {
    const char* sql;
    const char* error;
  } cases[] = {
      {"UPDATE instances SET memory_min_mb = 'lots' WHERE id = 'a'",
       "error occurred while decoding column \"memory_min_mb\": mismatched types; expected INTEGER, found TEXT"},
      {"UPDATE instances SET resolution_width = 12.5 WHERE id = 'a'",
       "error occurred while decoding column \"resolution_width\": mismatched types; expected INTEGER, found REAL"},
      {"UPDATE instances SET notes = x'00' WHERE id = 'a'",
       "error occurred while decoding column \"notes\": mismatched types; expected TEXT, found BLOB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    exec(c.sql);
    EXPECT_EQ(error_of([&] { db_get_instance(*pool_, "a"); }), c.error);
    EXPECT_EQ(error_of([&] { db_list_instances(*pool_); }), c.error);
    // Puts valid values back in all three columns, so that the next case meets only its own wrong
    // value.
    exec("UPDATE instances SET memory_min_mb = 1, resolution_width = NULL, notes = '' WHERE id = 'a'");
  }
}

}  // namespace
}  // namespace orv::db
