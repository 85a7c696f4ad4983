/*
 * Carries start-up through in a fixed order: the folder, the pool opened inside it, then the state
 * that takes the pool over. The folder, database and logging steps have their own try blocks, so a
 * failure there names its step.
 */
#include "app/setup.hpp"

#include "app/fatal.hpp"
#include "app/logging.hpp"
#include "base/log.hpp"
#include "core/runtime/blocking.hpp"
#include "db/database.hpp"

namespace orv::app {

core::runtime::Task<db::PoolPtr> init_database(std::filesystem::path data_dir,
                                               platform::CredentialStore& store) {
  auto path = data_dir / "orvik.db";
  // The lambda borrows path from this coroutine's frame and store from the caller. Both last long
  // enough because the coroutine stays suspended, and setup_app blocked, until the open has
  // finished.
  auto pool = co_await core::runtime::spawn_blocking([&path, &store] { return db::open_pool(path, store); });
  co_return pool;
}

std::shared_ptr<const AppState> setup_app(core::runtime::Runtime& runtime, Dispatcher& dispatcher,
                                          const SetupOptions& options) {
  std::filesystem::path data_dir;
  try {
    data_dir = options.data_dir();
  } catch (const std::exception& e) {
    throw FatalStop(e.what());
  }

  db::PoolPtr pool;
  try {
    auto store = options.credential_store();
    pool = runtime.block_on(init_database(data_dir, *store));
  } catch (const std::exception& e) {
    throw fatal_with_cause("Failed to open database", e);
  }

  std::shared_ptr<const AppState> state = AppState::create(std::move(pool), data_dir, options.state);
  dispatcher.manage(state);

  try {
    install_logging();
  } catch (const std::exception& e) {
    throw fatal_with_cause("Unable to install global subscriber", e);
  }
  log::info("orvik_vamon_lib", "Orvikan starting \u2014 data dir: {}", data_dir.string());
  return state;
}

}  // namespace orv::app
