#pragma once
// The set-up hook: runs once on the main thread before any call is dispatched. It fixes
// the data directory, opens the database (blocking on the runtime), builds the shared
// state and registers it, and only then installs logging and writes the start message.
// Events raised before that (the database open's among them) are not recorded.

#include "app/dispatcher.hpp"
#include "app/state.hpp"
#include "core/runtime/runtime.hpp"
#include "core/runtime/task.hpp"
#include "db/pool.hpp"
#include "platform/credential_store.hpp"
#include "platform/data_dir.hpp"

#include <filesystem>
#include <functional>
#include <memory>

namespace orv::app {

struct SetupOptions {
  // "<user data folder>/Orvikan"; throws when the folder cannot be determined.
  std::function<std::filesystem::path()> data_dir = platform::data_dir;
  // The store that keeps the token key; the system's unless a test gives its own.
  std::function<std::shared_ptr<platform::CredentialStore>()> credential_store =
      platform::system_credential_store;
  StateOptions state;
};

// The pool on "orvik.db" in `data_dir` (created with its missing parents), opened on
// the blocking pool. Throws orv::Error with the open's text.
core::runtime::Task<db::PoolPtr> init_database(std::filesystem::path data_dir,
                                               platform::CredentialStore& store);

// Throws FatalStop: "Could not determine data directory", "Failed to open database: ...",
// "Failed to build HTTP client: ...", "Unable to install global subscriber: ...".
std::shared_ptr<const AppState> setup_app(core::runtime::Runtime& runtime, Dispatcher& dispatcher,
                                          const SetupOptions& options = {});

}  // namespace orv::app
