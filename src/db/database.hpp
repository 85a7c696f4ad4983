#pragma once
// Opening the database: the data directory, the token key, the pool on `orvik.db`,
// WAL, the migrations and the start-up pass that seals plain tokens.

#include "db/pool.hpp"
#include "platform/credential_store.hpp"

#include <filesystem>

namespace orv::db {

// `path` is the database file; its folder is created (mode 0700) and holds the key
// file. Throws orv::Error with the open's texts ("DB path has no parent", the key
// set-up's, the database's and the migration runner's).
PoolPtr open_pool(const std::filesystem::path& path, platform::CredentialStore& store, PoolOptions options = {});

}  // namespace orv::db
