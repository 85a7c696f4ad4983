#pragma once
// Opening the database: the data directory, the token key, the pool on `orvik.db`,
// WAL, the migrations and the start-up pass that seals plain tokens.

#include "db/pool.hpp"
#include "platform/credential_store.hpp"

#include <filesystem>
#include <string_view>

namespace orv::db {

// The lock file in the database's folder that open_pool holds while it sets the key and
// the schema up, so that two launchers starting at once take turns.
inline constexpr std::string_view kOpenLockName = "orvik.lock";

// `path` is the database file; its folder is created (mode 0700) and holds the key
// file. The key set-up, the migrations and the sealing pass run under the folder's open
// lock: a second process opening the same folder waits, then uses the key the first
// made. Throws orv::Error with the open's texts ("DB path has no parent", the lock's,
// the key set-up's, the database's and the migration runner's).
PoolPtr open_pool(const std::filesystem::path& path, platform::CredentialStore& store, PoolOptions options = {});

}  // namespace orv::db
