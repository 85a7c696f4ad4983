/*
 * Tests the queries on installed_mods, the mods recorded for each instance. The fixture creates
 * the instances a and b first, because a mod row has to refer to an existing instance. The tests
 * then work mostly on a, with rows in b to show that a change stays within one instance. Replacing
 * a mod is a delete and an insert that succeed or fail together.
 */
#include "db/queries/mods.hpp"

#include "db/queries/instance.hpp"
#include "db/db_fixture.hpp"

#include <gtest/gtest.h>
#include "support/error_of.hpp"

namespace orv::db {
namespace {

using orv::test::error_of;

// Only what the tests vary is a parameter; the rest is fixed. The values are matched to the
// members of InstalledMod by position, so their order here has to follow the order of its
// declaration.
records::InstalledMod mod(std::string id, std::string instance, std::string at, std::optional<std::string> sha = {}) {
  return {std::move(id), std::move(instance), "AANobbMI", "ver1", "sodium.jar", std::move(sha), "modrinth",
          std::move(at)};
}

class ModQueries : public test::DbTest {
 protected:
  void SetUp() override {
    pool_ = open();
    for (const char* id : {"a", "b"}) {
      InstanceRow r;
      r.id = id;
      // Instance names are unique in the database, so each needs its own.
      r.name = std::string("Name ") + id;
      r.minecraft_version = "1.20.1";
      r.loader = "vanilla";
      r.extra_jvm_args = r.extra_game_args = "[]";
      r.icon = "default";
      db_insert_instance(*pool_, r);
    }
  }
  PoolPtr pool_;
};

TEST_F(ModQueries, ListsNewestFirstAndReadsBack) {
  EXPECT_TRUE(db_list_installed_mods(*pool_, "a").empty());
  db_insert_installed_mod(*pool_, mod("m1", "a", "2025-01-01T10:00:00+00:00", "abc123"));
  // Inserted out of order on purpose, so the expected m3, m2, m1 can come only from sorting by
  // time. The fraction in 02.5 must not disturb that.
  db_insert_installed_mod(*pool_, mod("m3", "a", "2025-01-01T10:00:02.5+00:00"));
  db_insert_installed_mod(*pool_, mod("m2", "a", "2025-01-01T10:00:01+00:00"));
  auto rows = db_list_installed_mods(*pool_, "a");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, "m3");
  EXPECT_EQ(rows[1].id, "m2");
  EXPECT_EQ(rows[2].id, "m1");
  EXPECT_EQ(*db_get_installed_mod(*pool_, "m1"), mod("m1", "a", "2025-01-01T10:00:00+00:00", "abc123"));
  // A missing hash comes back as no value, not as an empty text.
  EXPECT_FALSE(db_get_installed_mod(*pool_, "m2")->sha512);
  EXPECT_FALSE(db_get_installed_mod(*pool_, "nope"));
}

TEST_F(ModQueries, InsertRefusals) {
  // No instance "ghost" exists. Code 787 is 19 + 3 * 256, SQLite's foreign key variant, whose
  // message names no column.
  EXPECT_EQ(error_of([&] { db_insert_installed_mod(*pool_, mod("m1", "ghost", "t")); }),
            "error returned from database: (code: 787) FOREIGN KEY constraint failed");
  db_insert_installed_mod(*pool_, mod("m1", "a", "t"));
  // Mod ids are unique across all instances, so m1 is refused for b as well.
  EXPECT_EQ(error_of([&] { db_insert_installed_mod(*pool_, mod("m1", "b", "t")); }),
            "error returned from database: (code: 1555) UNIQUE constraint failed: installed_mods.id");
  EXPECT_EQ(number("SELECT COUNT(*) FROM installed_mods"), 1);
}

TEST_F(ModQueries, Deletes) {
  db_insert_installed_mod(*pool_, mod("m1", "a", "t1"));
  db_insert_installed_mod(*pool_, mod("m2", "a", "t2"));
  db_insert_installed_mod(*pool_, mod("m3", "b", "t3"));
  db_delete_installed_mod(*pool_, "m1");
  // Deleting twice, by id here and by instance below, shows that a missing row is no error.
  db_delete_installed_mod(*pool_, "m1");
  EXPECT_EQ(db_list_installed_mods(*pool_, "a").size(), 1u);
  db_delete_installed_mods_of_instance(*pool_, "a");
  db_delete_installed_mods_of_instance(*pool_, "a");
  EXPECT_TRUE(db_list_installed_mods(*pool_, "a").empty());
  EXPECT_EQ(db_list_installed_mods(*pool_, "b").size(), 1u);
}

TEST_F(ModQueries, ReplaceSwapsTheRowsOrNeither) {
  db_insert_installed_mod(*pool_, mod("old", "a", "t1"));
  db_insert_installed_mod(*pool_, mod("other", "b", "t1"));
  db_replace_installed_mod(*pool_, "old", mod("new", "a", "t2"));
  auto rows = db_list_installed_mods(*pool_, "a");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, "new");

  // An id of another instance's row, or of none, deletes nothing; no id only inserts.
  db_replace_installed_mod(*pool_, "other", mod("new2", "a", "t3"));
  db_replace_installed_mod(*pool_, "gone", mod("new3", "a", "t4"));
  db_replace_installed_mod(*pool_, std::nullopt, mod("new4", "a", "t5"));
  // The four are new, new2, new3 and new4: none of the three calls above removed a row of a. The
  // row "other" is still in b, because the delete matches the instance as well as the id.
  EXPECT_EQ(db_list_installed_mods(*pool_, "a").size(), 4u);
  EXPECT_EQ(db_list_installed_mods(*pool_, "b").size(), 1u);

  // A failed insert keeps the old row.
  EXPECT_EQ(error_of([&] { db_replace_installed_mod(*pool_, "new", mod("new2", "a", "t6")); }),
            "error returned from database: (code: 1555) UNIQUE constraint failed: installed_mods.id");
  // The insert failed on the existing id new2, so the removal of "new" that belongs to the same
  // replacement does not stand.
  EXPECT_TRUE(db_get_installed_mod(*pool_, "new"));
  EXPECT_EQ(db_list_installed_mods(*pool_, "a").size(), 4u);
}

TEST_F(ModQueries, BlobFileNameFailsTheRead) {
  db_insert_installed_mod(*pool_, mod("m1", "a", "t1"));
  // The byte 41 would be a plain letter if stored as text; the readers go by the stored type, not
  // by whether the content could be read. Both the list and the single read must fail with the
  // same message.
  exec("UPDATE installed_mods SET filename = x'41' WHERE id = 'm1'");
  const std::string expected =
      "error occurred while decoding column \"filename\": mismatched types; expected TEXT, found BLOB";
  EXPECT_EQ(error_of([&] { db_list_installed_mods(*pool_, "a"); }), expected);
  EXPECT_EQ(error_of([&] { db_get_installed_mod(*pool_, "m1"); }), expected);
}

}  // namespace
}  // namespace orv::db
