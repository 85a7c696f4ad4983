#include "db/database.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"
#include "base/log.hpp"
#include "db/migrations.hpp"
#include "db/queries/auth.hpp"

#include <fmt/format.h>

namespace orv::db {

namespace {
constexpr std::string_view kTarget = "orvik_db";
}

PoolPtr open_pool(const std::filesystem::path& path, platform::CredentialStore& store, PoolOptions options) {
  const std::filesystem::path dir = path.parent_path();
  if (dir.empty() || !path.has_filename()) throw Error("DB path has no parent");

  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw Error(fmt::format("could not create {}: {}", dir.string(), ec.message()));
  // The folder holds the key file: keep it to its owner whatever the umask.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
  if (ec) log::warn(kTarget, "could not restrict {} to its owner: {}", dir.string(), ec.message());

  // Until the schema is up and every token sealed, another process opening this folder
  // waits: it must find the key made here, not make one of its own.
  const fs::FileLock lock(dir / kOpenLockName);
  crypto::TokenCipher cipher = crypto::init_key(dir, store);

  PoolPtr pool = Pool::create(path, std::move(cipher), options);
  {
    auto conn = pool->acquire();
    conn->exec("PRAGMA journal_mode=WAL;");
  }
  {
    auto conn = pool->acquire();
    conn->exec("PRAGMA foreign_keys=ON;");
  }
  run_migrations(*pool);

  try {
    db_encrypt_plaintext_tokens(*pool);
  } catch (const std::exception& e) {
    log::warn(kTarget, "Token encryption migration failed: {}", e.what());
  }
  return pool;
}

}  // namespace orv::db
