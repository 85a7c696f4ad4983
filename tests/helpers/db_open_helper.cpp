// A launcher's start-up as far as the database goes, for the database tests that run
// several processes on one data folder: waits until <start file> exists (so that the
// processes open at once), opens the database of <data folder> with a credential store
// of its own, stores one account whose tokens are sealed with the key it got, and exits
// 0; otherwise prints the error and exits 1.
//
//   db_open_helper <data folder> <start file>

#include "db/connection.hpp"
#include "db/database.hpp"
#include "platform/credential_store.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: db_open_helper <data folder> <start file>\n");
    return 2;
  }
  const std::filesystem::path data = argv[1], start = argv[2];
  std::error_code ec;
  while (!std::filesystem::exists(start, ec)) std::this_thread::sleep_for(std::chrono::microseconds(200));
  try {
    orv::platform::MemoryCredentialStore store;
    const orv::db::PoolPtr pool = orv::db::open_pool(data / "orvik.db", store);
    const std::string id = "p" + std::to_string(::getpid());
    auto conn = pool->acquire();
    orv::db::Statement insert(conn->get(),
                              "INSERT INTO auth_profiles (id, username, mc_uuid, expires_at, msa_refresh_token, "
                              "mc_access_token) VALUES (?, 'Steve', 'u', 'e', ?, ?)");
    insert.bind_all(id, pool->cipher().encrypt_token("refresh-" + id), pool->cipher().encrypt_token("access-" + id))
        .run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "db_open_helper: %s\n", e.what());
    return 1;
  }
  return 0;
}
