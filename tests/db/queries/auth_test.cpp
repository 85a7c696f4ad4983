/*
 * Tests the stored accounts: tokens are sealed on the way into auth_profiles and opened on the way
 * out, and at most one account is active after each change made through the queries. The fixture
 * opens a pool per test; the tests change rows through the query functions or with raw SQL, then
 * compare what the readers return with what the table holds. Opening a database also runs a pass
 * that seals tokens stored as plain text. Tests of that pass must close the pool, write the plain
 * rows and open again, in that order.
 */
#include "db/queries/auth.hpp"

#include "db/db_fixture.hpp"
#include "support/log_capture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include "support/error_of.hpp"

namespace orv::db {
namespace {

using orv::test::error_of;

using ::testing::StartsWith;

// The three escaped bytes are the UTF-8 form of a long dash, so the comparison does not depend on
// the encoding of the source. The space after \x94 matters: a hex escape takes in every hex digit
// that follows it.
const char* kOpenFailed = "AES-GCM decryption failed \xE2\x80\x94 key mismatch or data corrupted";
const char* kNoKey = "encryption key not initialised \xE2\x80\x94 call crypto::init_key first";

// All profiles share one mc_uuid unless a test changes it. Plain inserts accept that, but
// db_store_signed_in_profile treats an equal mc_uuid as the same account. created_at stays blank,
// as the database supplies it.
AuthProfileRow profile(std::string id, std::string refresh = "M.refresh-token", std::string access = "eyJ.access") {
  AuthProfileRow r;
  r.id = std::move(id);
  r.username = "Steve";
  r.mc_uuid = "069a79f444e94726a5befca90e38aaf5";
  r.is_active = 1;
  r.expires_at = "2025-03-01T19:04:05+00:00";
  r.msa_refresh_token = std::move(refresh);
  r.mc_access_token = std::move(access);
  r.xuid = "2535400000000000";
  return r;
}

class AuthQueries : public test::DbTest {
 protected:
  void SetUp() override { pool_ = open(); }
  // Joins the ids of the active rows in list order, so one comparison checks both who is active
  // and that nobody else is: "a" means a alone, "ab" would mean two active rows, and an empty
  // string none. It reads through db_list_profiles, so every stored token must be readable.
  std::string active_ids() {
    std::string out;
    for (const auto& p : db_list_profiles(*pool_))
      if (p.is_active == 1) out += p.id;
    return out;
  }
  // Writes tokens exactly as given, past the sealing in db_insert_profile, and leaves the row
  // inactive. The values become part of the SQL text, so they must not contain a single quote.
  void insert_raw(const std::string& id, const std::string& refresh, const std::string& access,
                  const std::string& created = "2024-01-01 00:00:00") {
    exec("INSERT INTO auth_profiles (id, username, mc_uuid, is_active, expires_at, created_at, msa_refresh_token, "
         "mc_access_token) VALUES ('" + id + "', 'Alex', 'u', 0, 'e', '" + created + "', '" + refresh + "', '" +
         access + "')");
  }
  // Tests of the start-up pass reset this before writing plain rows and then assign a new open()
  // to it.
  PoolPtr pool_;
};

TEST_F(AuthQueries, EmptyTable) {
  EXPECT_TRUE(db_list_profiles(*pool_).empty());
  EXPECT_FALSE(db_get_active_profile(*pool_));
}

TEST_F(AuthQueries, TokensAreSealedInTheTableAndPlainToReaders) {
  db_insert_profile(*pool_, profile("p1"));
  EXPECT_THAT(text("SELECT msa_refresh_token FROM auth_profiles"), StartsWith("orvikenc:"));
  EXPECT_THAT(text("SELECT mc_access_token FROM auth_profiles"), StartsWith("orvikenc:"));
  auto active = db_get_active_profile(*pool_);
  ASSERT_TRUE(active);
  AuthProfileRow expected = profile("p1");
  // The creation time comes from the database, so it is copied over before the whole rows are
  // compared.
  expected.created_at = active->created_at;
  EXPECT_EQ(*active, expected);

  db_insert_profile(*pool_, profile("empty", "", ""));
  // Empty tokens are sealed too: 94 is 47 characters for each of the two columns, so neither is
  // left blank in the table.
  EXPECT_EQ(number("SELECT length(msa_refresh_token) + length(mc_access_token) FROM auth_profiles WHERE id = 'empty'"),
            94);
  auto empty = db_get_active_profile(*pool_);
  EXPECT_EQ(empty->id, "empty");
  EXPECT_EQ(empty->msa_refresh_token, "");
  EXPECT_EQ(empty->mc_access_token, "");
}

TEST_F(AuthQueries, NewAccountBecomesTheOnlyActiveOne) {
  db_insert_profile(*pool_, profile("first"));
  // Back-dating the first row fixes the list order, oldest first, even when both inserts fall in
  // the same second.
  exec("UPDATE auth_profiles SET created_at = '2024-01-01 00:00:00'");
  db_insert_profile(*pool_, profile("second"));
  auto all = db_list_profiles(*pool_);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].id, "first");
  EXPECT_EQ(all[0].is_active, 0);
  EXPECT_EQ(all[1].id, "second");
  EXPECT_EQ(db_get_active_profile(*pool_)->id, "second");
}

TEST_F(AuthQueries, FailedInsertKeepsThePreviousActiveAccount) {
  db_insert_profile(*pool_, profile("first"));
  // A duplicate id fails the insert after the other rows were cleared: all rolled back.
  EXPECT_EQ(error_of([&] { db_insert_profile(*pool_, profile("first")); }),
            "error returned from database: (code: 1555) UNIQUE constraint failed: auth_profiles.id");
  // The failed insert had already cleared the flag of "first", so finding it active again shows
  // that the clearing and the insert share one transaction. Code 1555 is SQLite's constraint code
  // 19 plus 6 * 256, the primary key variant.
  EXPECT_EQ(active_ids(), "first");

  // Sealing fails before anything is written.
  auto no_key = Pool::create(db_path(), crypto::TokenCipher());
  // This second pool works on the same file but has a cipher without a key, while pool_ keeps its
  // own and can still read the result.
  EXPECT_EQ(error_of([&] { db_insert_profile(*no_key, profile("second")); }), kNoKey);
  EXPECT_EQ(error_of([&] { db_update_profile_tokens(*no_key, "first", "r", "a", "x", "e"); }), kNoKey);
  EXPECT_EQ(active_ids(), "first");
  EXPECT_EQ(db_list_profiles(*pool_).size(), 1u);
}

TEST_F(AuthQueries, SwitchingTheActiveAccount) {
  db_insert_profile(*pool_, profile("a"));
  db_insert_profile(*pool_, profile("b"));
  db_set_active_profile(*pool_, "a");
  EXPECT_EQ(active_ids(), "a");
  // Choosing the account that is already active must not leave it cleared.
  db_set_active_profile(*pool_, "a");
  EXPECT_EQ(active_ids(), "a");

  // A failure between clearing and marking leaves the previous active account.
  exec("CREATE TRIGGER refuse_b BEFORE UPDATE OF is_active ON auth_profiles "
       "WHEN NEW.id = 'b' AND NEW.is_active = 1 BEGIN SELECT RAISE(ABORT, 'switch refused'); END");
  // The trigger lets the clearing update pass, because that one sets 0, and stops only the update
  // that sets b to 1. The change to a has been made by then and has to be rolled back.
  EXPECT_EQ(error_of([&] { db_set_active_profile(*pool_, "b"); }),
            "error returned from database: (code: 1811) switch refused");
  EXPECT_EQ(active_ids(), "a");
  exec("DROP TRIGGER refuse_b");

  // An unknown id is no error: the clearing takes effect, no row matches the marking, and nobody
  // is active afterwards.
  db_set_active_profile(*pool_, "nobody");
  EXPECT_EQ(active_ids(), "");
  EXPECT_FALSE(db_get_active_profile(*pool_));
}

TEST_F(AuthQueries, OnlyTheValueOneIsActive) {
  insert_raw("odd", "r", "a");
  // Active means equal to 1, not merely non-zero.
  exec("UPDATE auth_profiles SET is_active = 2");
  EXPECT_FALSE(db_get_active_profile(*pool_));
}

TEST_F(AuthQueries, UpdatingTokens) {
  db_insert_profile(*pool_, profile("p"));
  db_update_profile_tokens(*pool_, "p", "new-refresh", "new-access", "999", "2026-01-01T00:00:00+00:00");
  // An id without a row is ignored; the checks below would also show it if this call had touched
  // p.
  db_update_profile_tokens(*pool_, "ghost", "r", "a", "x", "e");
  auto p = *db_get_active_profile(*pool_);
  EXPECT_EQ(p.msa_refresh_token, "new-refresh");
  EXPECT_EQ(p.mc_access_token, "new-access");
  EXPECT_EQ(p.xuid, "999");
  EXPECT_EQ(p.expires_at, "2026-01-01T00:00:00+00:00");
  EXPECT_EQ(p.username, "Steve");
  EXPECT_EQ(p.is_active, 1);
  EXPECT_THAT(text("SELECT mc_access_token FROM auth_profiles"), StartsWith("orvikenc:"));

  db_delete_profile(*pool_, "p");
  // The second delete finds no row and raises nothing.
  db_delete_profile(*pool_, "p");
  EXPECT_TRUE(db_list_profiles(*pool_).empty());
}

TEST_F(AuthQueries, SigningInAgainUpdatesTheStoredAccount) {
  db_insert_profile(*pool_, profile("old"));
  exec("UPDATE auth_profiles SET created_at = '2024-01-01 00:00:00'");
  AuthProfileRow other = profile("other");
  // A different game account, so it gets its own row and takes the active flag from "old".
  other.mc_uuid = "853c80ef3c3749fdaa49938b674adae6";
  db_store_signed_in_profile(*pool_, other);

  // The same game account, written with hyphens and in upper case: the old row is kept.
  AuthProfileRow again = profile("new-id", "M.refresh-2", "eyJ.access-2");
  again.mc_uuid = "069A79F4-44E9-4726-A5BE-FCA90E38AAF5";
  again.username = "Steve2";
  again.xuid = "";
  AuthProfileRow stored = db_store_signed_in_profile(*pool_, again);
  // The returned row carries the id and creation time already stored, not the "new-id" that was
  // passed in, so callers must go on with the returned row. Signing in also moves the active flag
  // back from "other".
  EXPECT_EQ(stored.id, "old");
  EXPECT_EQ(stored.created_at, "2024-01-01 00:00:00");
  EXPECT_EQ(active_ids(), "old");
  auto rows = db_list_profiles(*pool_);
  ASSERT_EQ(rows.size(), 2u);
  // Index 0 is the back-dated row, as the list runs from oldest to newest.
  EXPECT_EQ(rows[0], stored);
  EXPECT_EQ(rows[0].username, "Steve2");
  EXPECT_EQ(rows[0].msa_refresh_token, "M.refresh-2");
  EXPECT_EQ(rows[0].xuid, "");
  EXPECT_THAT(text("SELECT msa_refresh_token FROM auth_profiles WHERE id = 'old'"), StartsWith("orvikenc:"));

  // A new game account gets a row of its own, as the only active one.
  AuthProfileRow fresh = profile("third");
  fresh.mc_uuid = "ffffffffffffffffffffffffffffffff";
  EXPECT_EQ(db_store_signed_in_profile(*pool_, fresh).id, "third");
  EXPECT_EQ(active_ids(), "third");
  EXPECT_EQ(db_get_profile(*pool_, "other")->mc_uuid, "853c80ef3c3749fdaa49938b674adae6");
  EXPECT_FALSE(db_get_profile(*pool_, "ghost"));
}

TEST_F(AuthQueries, LogoutMakesTheOldestRemainingActive) {
  for (const char* id : {"b", "a", "c", "d"}) db_insert_profile(*pool_, profile(id));
  // "b" is oldest; the others share a second, and insertion order decides between them.
  exec("UPDATE auth_profiles SET created_at = CASE id WHEN 'b' THEN '2024-01-01 00:00:00' "
       "ELSE '2024-02-01 00:00:00' END");
  // d was inserted last and is therefore active. Removing it leaves b, a and c, of which b is
  // oldest; removing a leaves b and c; removing b leaves c.
  db_logout_profile(*pool_, "d");
  EXPECT_EQ(active_ids(), "b");
  // Signing out an inactive account moves the active flag to the oldest as well.
  db_set_active_profile(*pool_, "c");
  db_logout_profile(*pool_, "a");
  EXPECT_EQ(active_ids(), "b");
  db_logout_profile(*pool_, "b");
  EXPECT_EQ(active_ids(), "c");

  // An account sealed under a lost key can still be removed.
  std::string foreign = crypto::TokenCipher(crypto::TokenKey{}).encrypt_token("x");
  insert_raw("foreign", foreign, foreign);
  // Removing a row must not open its tokens, nor may picking the next active account; either would
  // fail here with the decryption error.
  db_logout_profile(*pool_, "foreign");
  // With the last account gone there is nobody to promote, and that is no error.
  db_logout_profile(*pool_, "c");
  EXPECT_TRUE(db_list_profiles(*pool_).empty());
}

TEST_F(AuthQueries, ReadersPassPlainTokensAndFailOnForeignOnes) {
  // Tokens without the orvikenc: marker are handed out as they are stored.
  insert_raw("plain", "old-refresh", "old-access");
  auto rows = db_list_profiles(*pool_);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].msa_refresh_token, "old-refresh");

  std::string foreign = crypto::TokenCipher(crypto::TokenKey{}).encrypt_token("x");
  insert_raw("foreign", foreign, foreign);
  exec("UPDATE auth_profiles SET is_active = 1 WHERE id = 'foreign'");
  // One row that cannot be opened fails the whole list, although the plain row beside it is
  // readable. The read reports the error and leaves the stored text untouched.
  EXPECT_EQ(error_of([&] { db_list_profiles(*pool_); }), kOpenFailed);
  EXPECT_EQ(error_of([&] { db_get_active_profile(*pool_); }), kOpenFailed);
  EXPECT_EQ(text("SELECT mc_access_token FROM auth_profiles WHERE id = 'foreign'"), foreign);
}

TEST_F(AuthQueries, StartUpPassSealsPlainTokensOnce) {
  db_insert_profile(*pool_, profile("sealed"));
  // Kept to compare later: an unchanged text shows that the pass skipped this row.
  std::string sealed_refresh = text("SELECT msa_refresh_token FROM auth_profiles WHERE id = 'sealed'");
  pool_.reset();
  insert_raw("p1", "", "");
  // The second token lacks the colon, so it counts as plain text and must be sealed. In p3 the
  // bare marker counts as sealed, which makes that row half sealed.
  insert_raw("p2", "refresh-2", "orvikenc");
  insert_raw("p3", "orvikenc:", "access-3");

  // Keeps only the lines logged by the auth queries, since opening may log other things as well.
  auto pass_lines = [](const test::LogCapture& log) {
    std::vector<std::string> out;
    for (const auto& line : log.lines())
      if (line.find(" orvik_db::queries::auth: ") != std::string::npos) out.push_back(line);
    return out;
  };
  test::LogCapture log;
  pool_ = open();
  EXPECT_EQ(pass_lines(log), (std::vector<std::string>{
                             "INFO orvik_db::queries::auth: Migrated plaintext tokens to encrypted storage for profile p1",
                             "INFO orvik_db::queries::auth: Migrated plaintext tokens to encrypted storage for profile p2",
                             "INFO orvik_db::queries::auth: Migrated plaintext tokens to encrypted storage for profile p3",
                         }));
  EXPECT_EQ(number("SELECT COUNT(*) FROM auth_profiles WHERE msa_refresh_token NOT LIKE 'orvikenc:%' "
                   "OR mc_access_token NOT LIKE 'orvikenc:%'"),
            0);
  EXPECT_EQ(text("SELECT msa_refresh_token FROM auth_profiles WHERE id = 'sealed'"), sealed_refresh);
  // The sealed half of a mixed row is kept as it was, not sealed a second time.
  EXPECT_EQ(text("SELECT msa_refresh_token FROM auth_profiles WHERE id = 'p3'"), "orvikenc:");
  std::map<std::string, AuthProfileRow> by_id;
  // A bare marker holds nothing that can be opened, and listing would fail on it. Copying the
  // sealed access token over it makes the row readable for the checks below.
  exec("UPDATE auth_profiles SET msa_refresh_token = mc_access_token WHERE id = 'p3'");
  for (auto& p : db_list_profiles(*pool_)) by_id[p.id] = p;
  EXPECT_EQ(by_id["p1"].msa_refresh_token, "");
  EXPECT_EQ(by_id["p2"].msa_refresh_token, "refresh-2");
  EXPECT_EQ(by_id["p2"].mc_access_token, "orvikenc");
  EXPECT_EQ(by_id["p3"].mc_access_token, "access-3");

  test::LogCapture again;
  // Every token now carries the marker, so a second start finds nothing to do and logs nothing.
  pool_ = open();
  EXPECT_TRUE(pass_lines(again).empty());
}

TEST_F(AuthQueries, FailingPassStillOpens) {
  pool_.reset();
  insert_raw("p1", "r1", "a1", "2024-01-01 00:00:01");
  insert_raw("p2", "r2", "a2", "2024-01-01 00:00:02");
  insert_raw("p3", "r3", "a3", "2024-01-01 00:00:03");
  // Refuses the sealing of p2 alone, whichever way the pass reaches it.
  exec("CREATE TRIGGER refuse_p2 BEFORE UPDATE OF msa_refresh_token ON auth_profiles "
       "WHEN OLD.id = 'p2' BEGIN SELECT RAISE(ABORT, 'no'); END");
  test::LogCapture log;
  // A failed pass is logged as a warning and the pool is still handed out. p1 stays sealed
  // although p2 failed, so the rows are not sealed in one common transaction.
  pool_ = open();
  EXPECT_TRUE(log.contains(
      "WARN orvik_db: Token encryption migration failed: error returned from database: (code: 1811) no"));
  EXPECT_THAT(text("SELECT msa_refresh_token FROM auth_profiles WHERE id = 'p1'"), StartsWith("orvikenc:"));
  EXPECT_EQ(text("SELECT msa_refresh_token FROM auth_profiles WHERE id = 'p2'"), "r2");
}

}  // namespace
}  // namespace orv::db
