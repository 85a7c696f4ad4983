/*
 * Opens the database through open_pool and checks what callers rely on: private files, the key
 * being ready before the database, foreign keys, the connection limit and waiting for the write
 * lock. Further tests start several processes on one new folder and search logs and errors for
 * secrets. Most tests use the fixture's data folder and in-memory store. Its raw SQL helpers use a
 * connection outside the pool, so they see columns as stored, with tokens still sealed.
 */
#include "db/database.hpp"

#include "base/base64.hpp"
#include "base/fs.hpp"
#include "db/db_fixture.hpp"
#include "db/queries/auth.hpp"
#include "db/queries/instance.hpp"
#include "db/queries/mods.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <future>
#include <thread>
#include "support/error_of.hpp"

// POSIX leaves this declaration to the program; posix_spawn below passes it on so that the
// children inherit the environment.
extern char** environ;

namespace orv::db {
namespace {

using orv::test::error_of;

using ::testing::HasSubstr;
using ::testing::StartsWith;

InstanceRow instance(const std::string& id) {
  InstanceRow r;
  r.id = id;
  r.name = "Name " + id;
  r.minecraft_version = "1.21";
  r.loader = "vanilla";
  r.extra_jvm_args = r.extra_game_args = "[]";
  r.icon = "default";
  return r;
}

class OpenPool : public test::DbTest {};

TEST_F(OpenPool, PathWithoutParent) {
  // The three paths fail for different reasons: a bare file name and an empty path have an empty
  // parent, but the parent of "/" is "/" again, so a test for emptiness alone would let it
  // through.
  for (const char* path : {"orvik.db", "/", ""})
    EXPECT_EQ(error_of([&] { open_pool(path, store_); }), "DB path has no parent") << path;
}

TEST_F(OpenPool, DataFolderAndKeyFileArePrivate) {
  auto dir = data_dir() / "roaming" / "Orvikan";
  // Under this mask a folder created with default rights would be 0755, so the 0700 check fails
  // unless the mode is set on purpose.
  mode_t old = ::umask(022);
  auto pool = open_pool(dir / "orvik.db", store_);
  ::umask(old);
  EXPECT_EQ(std::filesystem::status(dir).permissions(), std::filesystem::perms(0700));
  EXPECT_EQ(std::filesystem::status(dir / "enc.key").permissions(), std::filesystem::perms(0600));
  EXPECT_EQ(fs::read_file(dir / "enc.key").size(), 32u);
}

TEST_F(OpenPool, KeyFailureTouchesNoDatabase) {
  std::filesystem::create_directory(data_dir() / "enc.key");
  EXPECT_THAT(error_of([&] { open(); }), StartsWith("could not persist encryption key to "));
  // The key has to be set up before SQLite opens the file. In the other order a failed start would
  // leave a new database behind.
  EXPECT_FALSE(std::filesystem::exists(db_path()));
}

TEST_F(OpenPool, UnusableDatabaseFile) {
  std::filesystem::create_directory(db_path());
  EXPECT_EQ(error_of([&] { open(); }), "error returned from database: (code: 14) unable to open database file");
}

TEST_F(OpenPool, EveryConnectionEnforcesForeignKeys) {
  auto pool = open();
  db_insert_instance(*pool, instance("a"));
  db_insert_instance(*pool, instance("b"));
  db_insert_installed_mod(*pool, {"m1", "a", "p", "v", "f.jar", std::nullopt, "modrinth", "t"});
  db_insert_installed_mod(*pool, {"m2", "b", "p", "v", "f.jar", std::nullopt, "modrinth", "t"});
  // Both leases are held at the same time, which forces two separate connections. SQLite keeps the
  // foreign_keys setting per connection, so checking one would say nothing about the other.
  auto first = pool->acquire();
  auto second = pool->acquire();
  for (Connection* conn : {&*first, &*second}) {
    Statement s(conn->get(), "PRAGMA foreign_keys");
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.int64("foreign_keys"), 1);
  }
  // Each connection deletes one instance, and its mod row must go with it. If either did not
  // enforce the keys, the count below would be 1 or more.
  first->exec("DELETE FROM instances WHERE id = 'a'");
  second->exec("DELETE FROM instances WHERE id = 'b'");
  EXPECT_EQ(number("SELECT COUNT(*) FROM installed_mods"), 0);
}

TEST_F(OpenPool, AtMostFiveConnectionsThenATimeout) {
  // The 100 ms wait keeps the timeout case short, yet it is well above the 20 ms after which the
  // helper thread gives a connection back.
  auto pool = open_pool(db_path(), store_, PoolOptions{5, std::chrono::milliseconds(100), std::chrono::seconds(5)});
  std::vector<Pool::Lease> held;
  for (int i = 0; i < 5; ++i) held.push_back(pool->acquire());
  EXPECT_EQ(pool->open_connections(), 5u);
  EXPECT_EQ(error_of([&] { db_list_instances(*pool); }), "pool timed out while waiting for an open connection");

  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    held.pop_back();
  });
  EXPECT_TRUE(db_list_instances(*pool).empty());  // waits for the freed connection
  release.join();
  // Still five: the waiting call took over the returned connection and no sixth was opened.
  EXPECT_EQ(pool->open_connections(), 5u);
}

TEST_F(OpenPool, ConcurrentWritersWaitForTheLock) {
  auto pool = open();
  std::atomic<int> failures{0};
  std::promise<void> locked;
  std::thread holder([&] {
    auto conn = pool->acquire();
    Transaction tx(*conn);
    conn->exec("INSERT INTO instances (id, name, minecraft_version) VALUES ('held', 'Held', '1.21')");
    // Signalled after the INSERT, because that statement takes the write lock. Starting the
    // writers earlier could let them run before there is anything to wait for.
    locked.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the writers wait meanwhile
    tx.commit();
  });
  locked.get_future().wait();  // the write lock is held
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        // An exception that leaves a thread function ends the process, so failures are counted
        // here and checked after the join. The counter is atomic because four threads may raise
        // it.
        try {
          db_insert_instance(*pool, instance(std::to_string(t) + "-" + std::to_string(i)));
          db_add_playtime(*pool, "held", 1, "t");
        } catch (const std::exception&) {
          ++failures;
        }
      }
    });
  holder.join();
  for (auto& w : writers) w.join();
  EXPECT_EQ(failures.load(), 0);
  // 4 threads with 10 rows each, plus the held row, make 41.
  EXPECT_EQ(number("SELECT COUNT(*) FROM instances"), 41);
}

// Launchers started at once on a fresh data folder (a second one started while the first
// starts): each opens the database and seals an account's tokens. Afterwards the schema
// is whole and every account opens with the one key on disk.
TEST(OpenPoolAcrossProcesses, LaunchersStartedAtOnceShareOneKeyAndOneSchema) {
  // A clash depends on timing, so one clean run proves little; every trial starts again in a new
  // folder.
  constexpr int kTrials = 12;
  constexpr int kProcesses = 4;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE(trial);
    test::TempDir dir("orvikan-launchers");
    const auto data = dir / "data";
    // argv holds bare pointers into these strings, so they must live until the last spawn has
    // returned.
    std::string exe = ORVIKAN_DB_OPEN_HELPER, data_arg = data.string(), start_arg = (dir / "start").string();
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
      char* argv[] = {exe.data(), data_arg.data(), start_arg.data(), nullptr};
      pid_t pid = 0;
      ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
      children.push_back(pid);
    }
    // Created after the last spawn, so a child that waits for this path can't get a head start on
    // the others.
    dir.write("start", "");
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      // The exit code means something only if the process ended normally, so WIFEXITED is tested
      // first; a child killed by a signal fails too.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }

    platform::MemoryCredentialStore store;  // the key file alone must do
    auto pool = open_pool(data / "orvik.db", store);
    auto conn = pool->acquire();
    Statement rows(conn->get(), "SELECT id, msa_refresh_token, mc_access_token FROM auth_profiles");
    int accounts = 0;
    while (rows.step()) {
      ++accounts;
      const std::string id = rows.text("id");
      std::string refresh, access;
      // An empty result means that nothing was thrown. A token sealed under a key that lost the
      // race would show up here as a decryption error.
      EXPECT_EQ(error_of([&] {
                  refresh = pool->cipher().decrypt_token(rows.text("msa_refresh_token"));
                  access = pool->cipher().decrypt_token(rows.text("mc_access_token"));
                }),
                "");
      EXPECT_EQ(refresh, "refresh-" + id);
      EXPECT_EQ(access, "access-" + id);
    }
    EXPECT_EQ(accounts, kProcesses);
    Statement migrations(conn->get(), "SELECT COUNT(*) AS n FROM _selvo_migrations");
    ASSERT_TRUE(migrations.step());
    // Each migration must be recorded once, however many processes tried to apply it.
    EXPECT_EQ(migrations.int64("n"), 5);
    if (HasFailure()) break;
  }
}

// No log line and no error text may carry a token, the key or a sealed value.
TEST_F(OpenPool, SecretsStayOutOfLogsAndErrors) {
  const std::string refresh = "M.C507_BAY.secret-refresh-7f3a";
  const std::string access = "eyJhbGciOiJIUzI1NiJ9.secret-access-91bc";
  test::LogCapture log;
  std::vector<std::string> errors;

  std::filesystem::create_directories(data_dir());
  fs::write_atomic(data_dir() / "enc.key", "too short");
  auto pool = open();
  // Written past the cipher, so the row holds plain tokens and the next open has something to
  // seal.
  exec("INSERT INTO auth_profiles (id, username, mc_uuid, expires_at, msa_refresh_token, mc_access_token) "
       "VALUES ('old', 'Alex', 'u', 'e', '" + refresh + "-old', '" + access + "-old')");
  pool.reset();
  pool = open();  // seals the plain row

  AuthProfileRow row{"p", "Steve", "u", 1, "e", "", refresh, access, "x"};
  db_insert_profile(*pool, row);
  db_update_profile_tokens(*pool, "p", refresh + "2", access + "2", "x", "e");
  db_list_profiles(*pool);
  std::string sealed = text("SELECT mc_access_token FROM auth_profiles WHERE id = 'p'");
  errors.push_back(error_of([&] { db_insert_profile(*pool, row); }));

  // Tokens sealed under another key, then a fresh key after both copies are lost.
  pool.reset();
  // With both copies gone the next open has to make a new key, and the rows sealed under the old
  // one can no longer be read. That produces the errors collected below.
  std::filesystem::remove(data_dir() / "enc.key");
  store_.erase(crypto::kStoreService, crypto::kStoreUser);
  pool = open();
  errors.push_back(error_of([&] { db_list_profiles(*pool); }));
  errors.push_back(error_of([&] { db_get_active_profile(*pool); }));
  errors.push_back(error_of([&] { pool->cipher().decrypt_token(sealed + "="); }));
  // 30 characters less the prefix of 9 leave 21, a length base64 can't have, so this ends in a
  // decoding error. A "too short" message would clash with the search for the key file's text
  // below.
  errors.push_back(error_of([&] { pool->cipher().decrypt_token(sealed.substr(0, 30)); }));

  std::string key_text = store_.read(crypto::kStoreService, crypto::kStoreUser).value();
  std::string key_bytes = fs::read_file(data_dir() / "enc.key");
  std::string everything = log.all_text();
  for (const auto& e : errors) everything += "\n" + e;
  // Guards the search below, which would also pass on empty text: the failures must really have
  // been collected.
  ASSERT_THAT(everything, HasSubstr("AES-GCM decryption failed"));
  // "secret-" catches a part of either token. The sealed sample skips the prefix, which is no
  // secret, and takes 20 characters so that a shortened copy is found as well.
  for (const std::string& secret : {refresh, access, std::string("secret-"), sealed.substr(9, 20), key_text,
                                    key_bytes, std::string("too short")})
    EXPECT_THAT(everything, ::testing::Not(HasSubstr(secret))) << secret;
}

}  // namespace
}  // namespace orv::db
