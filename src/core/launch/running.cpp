/*
 * Keeps one entry per launched game and gives access to its process. enter_game adds an entry
 * without a process, attach supplies the process, and remove_game takes the entry out. The table
 * and each game's process have separate locks, and no function here waits for one while holding
 * the other. Whether a game has started is read from the atomic pid, without the process lock.
 */
#include "core/launch/running.hpp"

#include "base/error.hpp"

#include <algorithm>

namespace orv::core::launch {

namespace stdfs = std::filesystem;
using runtime::Task;

GameProcess::GameProcess(std::string key, stdfs::path game_dir)
    : key_(std::move(key)), game_dir_(std::move(game_dir)) {}

GameProcess::~GameProcess() {
  // Whoever held the lock held a handle too, so nobody holds it now.
  auto& child = child_.unguarded();
  // An exception leaving a destructor would end the whole launcher, so a failed kill is swallowed.
  try {
    if (child) child->kill();
  } catch (...) {
    // Its readers still hold it; its own handle kills it when they let go.
  }
}

Task<void> GameProcess::attach(std::shared_ptr<platform::ChildProcess> child) {
  auto guard = co_await child_.lock();
  // The time is written before the pid, so whoever sees started() true also sees the start time.
  // The pid shows before the child is stored, but try_wait and kill then wait for this lock and
  // find the process.
  started_at_ = std::chrono::steady_clock::now();
  pid_.store(child->pid());
  *guard = std::move(child);
}

Task<std::optional<platform::ExitStatus>> GameProcess::try_wait() {
  auto guard = co_await child_.lock();
  if (!*guard) co_return std::nullopt;
  co_return (*guard)->try_wait();
}

Task<void> GameProcess::kill() {
  auto guard = co_await child_.lock();
  if (!*guard) throw Error(kNotRunning);
  try {
    (*guard)->kill();
  } catch (const std::exception& e) {
    throw Error(std::string("Failed to kill: ") + e.what());
  }
}

// "/data/a/../b/" becomes "/data/b/", which has no file name, so its parent "/data/b" is returned.
// This works on the text alone; the folder need not exist.
stdfs::path normal_folder(const stdfs::path& dir) {
  stdfs::path n = dir.lexically_normal();
  return n.has_filename() ? n : n.parent_path();
}

Task<GameHandle> enter_game(const RunningInstances& running, std::string key, stdfs::path game_dir) {
  const stdfs::path folder = normal_folder(game_dir);
  auto game = std::make_shared<GameProcess>(std::move(key), std::move(game_dir));
  // The exclusive lock is held from the search to the insertion; if it were released between them,
  // two launches of one folder could both find no match.
  auto table = co_await running->write();
  for (const auto& [other_key, other] : *table) {
    const bool same = other_key == game->key() || normal_folder(other_key) == folder ||
                      (other && normal_folder(other->game_dir()) == folder);
    // An entry without a game object counts as running, as it does in running_keys.
    if (same) throw Error(!other || other->started() ? kAlreadyRunning : kAlreadyLaunching);
  }
  table->emplace(game->key(), game);
  co_return game;
}

Task<void> remove_game(RunningTable& running, const GameHandle& game) {
  auto table = co_await running.write();
  auto it = table->find(game->key());
  // The same key may meanwhile belong to a newer launch; comparing the handles keeps a late
  // removal from dropping that one.
  if (it != table->end() && it->second == game) table->erase(it);
}

Task<std::vector<std::string>> running_keys(const RunningInstances& running) {
  std::vector<std::string> keys;
  auto table = co_await running->read();
  for (const auto& [key, game] : *table) {
    if (!game || game->started()) keys.push_back(key);
  }
  co_return keys;
}

Task<GameHandle> running_game(const RunningInstances& running, const std::string& key) {
  auto table = co_await running->read();
  auto it = table->find(key);
  if (it == table->end()) {
    const stdfs::path folder = normal_folder(key);
    it = std::find_if(table->begin(), table->end(),
                      [&](const auto& entry) { return normal_folder(entry.first) == folder; });
  }
  if (it == table->end() || !it->second || !it->second->started()) throw Error(kNotRunning);
  // The returned handle keeps the game alive after the table's lock is released, even if its entry
  // is then removed.
  co_return it->second;
}

}  // namespace orv::core::launch
