#pragma once
// The table of running games: launch key (an instance id, or the instance folder of a
// direct launch) to the game's process, each behind its own lock.

#include "core/runtime/rw_lock.hpp"

#include <map>
#include <memory>
#include <string>

namespace orv::core::launch {

// The launch code's handle on one game; it guards the child process with its own
// runtime::Mutex, so acting on one game never holds the table's lock.
class GameProcess;

using GameHandle = std::shared_ptr<GameProcess>;
using RunningTable = runtime::RwLock<std::map<std::string, GameHandle>>;
// Listing takes the lock shared; adding and removing take it exclusively.
using RunningInstances = std::shared_ptr<RunningTable>;

inline RunningInstances make_running_instances() { return std::make_shared<RunningTable>(); }

}  // namespace orv::core::launch
