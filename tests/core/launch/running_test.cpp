/*
 * Exercises the table of running games: entering an instance reserves it, attaching a process
 * makes it listed, and removal frees it. An instance is matched by its key or by its folder, so
 * one game cannot be launched twice by different routes. The tests drive the asynchronous calls to
 * their end one at a time on a small runtime and use a sleeping process in place of a game.
 */
#include "core/launch/running.hpp"

#include "core/runtime/runtime.hpp"
#include "support/error_of.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

namespace orv::core::launch {
namespace {

namespace stdfs = std::filesystem;
using ::testing::ElementsAre;

class RunningGames : public ::testing::Test {
 protected:
  GameHandle enter(const std::string& key, const stdfs::path& dir) { return rt_.block_on(enter_game(running_, key, dir)); }
  // Gives the text of the error thrown by enter, so a test can compare it with the expected
  // refusal.
  std::string refusal(const std::string& key, const stdfs::path& dir) {
    return test::error_of([&] { enter(key, dir); });
  }
  // Thirty seconds outlast the tests, so when such a process ends early it was killed. The pointer
  // is shared: a test can keep it and still wait on the process after handing it to a game.
  std::shared_ptr<platform::ChildProcess> sleeper() {
    platform::ProcessOptions options;
    options.program = "/bin/sleep";
    options.args = {"30"};
    return std::make_shared<platform::ChildProcess>(platform::ChildProcess::spawn(options));
  }
  std::vector<std::string> keys() { return rt_.block_on(running_keys(running_)); }

  runtime::Runtime rt_{{.workers = 2, .blocking_threads = 2}};
  RunningInstances running_ = make_running_instances();
};

TEST_F(RunningGames, OneEntryPerInstanceByIdOrByFolder) {
  // The handle from enter stands for the reservation; no process belongs to it until attach.
  auto game = enter("id-1", "/data/instances/A");
  struct Case {
    std::string key;
    stdfs::path dir;
  } same[] = {
      {"id-1", "/data/instances/Other"},      // the same id
      {"id-2", "/data/instances/A"},          // the same folder under another id
      {"/data/instances/A/", "/data/instances/A/"},  // a direct launch of its folder
      {"/data/instances/./A", "/data/instances/./A"},
  };
  // The paths "/data/instances/A/" and "/data/instances/./A" count as "/data/instances/A", so the
  // spelling of a folder cannot get round the check.
  for (const auto& c : same) EXPECT_EQ(refusal(c.key, c.dir), kAlreadyLaunching) << c.key;
  // While it is prepared it is not listed; once started it is, and refusals say so.
  EXPECT_TRUE(keys().empty());
  rt_.block_on(game->attach(sleeper()));
  EXPECT_THAT(keys(), ElementsAre("id-1"));
  for (const auto& c : same) EXPECT_EQ(refusal(c.key, c.dir), kAlreadyRunning) << c.key;

  // Other instances go on; a removed entry frees its instance.
  auto other = enter("/data/instances/B", "/data/instances/B");
  rt_.block_on(remove_game(*running_, game));
  auto again = enter("id-1", "/data/instances/A");
  // The old handle's removal leaves the new entry under its key alone.
  rt_.block_on(remove_game(*running_, game));
  // The key alone matches here, as "/x" belongs to nobody. The next line is the reverse: a new key
  // with the folder that the entry in other holds.
  EXPECT_EQ(refusal("id-1", "/x"), kAlreadyLaunching);
  EXPECT_EQ(refusal("id-3", "/data/instances/B"), kAlreadyLaunching);
}

TEST_F(RunningGames, AStartedGameIsFoundKilledAndReaped) {
  auto game = enter("/data/instances/A", "/data/instances/A");
  // Until a process is attached, looking the game up or killing it says it is not running, and
  // try_wait has no status to give.
  EXPECT_EQ(test::error_of([&] { rt_.block_on(running_game(running_, "/data/instances/A")); }), kNotRunning);
  EXPECT_EQ(test::error_of([&] { rt_.block_on(game->kill()); }), kNotRunning);
  EXPECT_FALSE(rt_.block_on(game->try_wait()));

  auto child = sleeper();
  rt_.block_on(game->attach(child));
  EXPECT_GT(game->pid(), 0);
  // The lookup normalises its key too, so a trailing slash finds the same handle.
  EXPECT_EQ(rt_.block_on(running_game(running_, "/data/instances/A/")), game);
  EXPECT_EQ(test::error_of([&] { rt_.block_on(running_game(running_, "/data/instances/B")); }), kNotRunning);
  EXPECT_FALSE(rt_.block_on(game->try_wait()));

  rt_.block_on(game->kill());
  std::optional<platform::ExitStatus> status;
  // kill does not wait for the process to end, so the status is polled every 5 ms, 200 times at
  // most, which is about a second.
  for (int i = 0; i < 200 && !status; ++i) {
    status = rt_.block_on(game->try_wait());
    if (!status) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(status);
  EXPECT_EQ(status->signal, SIGKILL);
  // A kill after the end changes nothing.
  EXPECT_NO_THROW(rt_.block_on(game->kill()));
}

TEST_F(RunningGames, AGameLeftInTheTableDiesWithIt) {
  auto child = sleeper();
  {
    // The handle goes out of scope with this block, which leaves the table as the holder of the
    // game. The test keeps the child itself to see how it ends.
    auto game = enter("id-1", "/data/instances/A");
    rt_.block_on(game->attach(child));
  }
  running_.reset();
  // Without the kill this would wait out the sleep and find no signal.
  EXPECT_EQ(child->wait().signal, SIGKILL);
}

}  // namespace
}  // namespace orv::core::launch
