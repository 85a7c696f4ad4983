/*
 * Checks how the program starts and how it stops when it cannot: the thread the context is built
 * on, the exit statuses and texts of fatal stops, and what the set-up hook leaves behind. The
 * cases that end the process run as death tests in a child process. The others call setup_app
 * directly with a runtime and a dispatcher of their own, and the ones that touch the process-wide
 * log subscriber put the previous one back at the end.
 */
#include "app/startup.hpp"

#include "app/fatal.hpp"
#include "app/setup.hpp"
#include "base/error.hpp"
#include "base/log.hpp"
#include "core/runtime/runtime.hpp"
#include "db/database.hpp"
#include "platform/credential_store.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>

namespace orv::app {
namespace {

namespace stdfs = std::filesystem;

// Points set-up at a given folder and keeps credentials in memory, so no test touches the system's
// credential store. The path is captured by value because the hook runs after this function has
// returned.
SetupOptions test_setup(const stdfs::path& data_dir) {
  SetupOptions options;
  options.data_dir = [data_dir] { return data_dir; };
  options.credential_store = [] { return std::make_shared<platform::MemoryCredentialStore>(); };
  return options;
}

TEST(Startup, ContextIsBuiltOnItsOwnThreadWithAnEightMebibyteStack) {
  std::string name;
  std::size_t stack = 0;
  bool other_thread = false;
  auto main_thread = pthread_self();
  // The thread's properties are read inside the callback, while that thread is still running; the
  // assertions follow once build_context has returned.
  build_context([&] {
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name = buffer;
    pthread_attr_t attr;
    // Reads the attributes of the running thread, not the defaults, so the size is the one it
    // really got. The attributes hold resources and need the destroy call.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    other_thread = !pthread_equal(main_thread, pthread_self());
    return AppContext{};
  });
  EXPECT_TRUE(other_thread);
  EXPECT_EQ(name, "generated vamon");  // the system keeps 15 characters of the name
  // At least 8388608 bytes; a larger stack is accepted.
  EXPECT_GE(stack, 8u * 1024 * 1024);
}

TEST(StartupDeathTest, AContextThatFailsEndsTheProcessWithStatus101) {
  // This style starts the test program afresh for the child instead of continuing after a bare
  // fork, which is unreliable once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is anchored at both ends, so the thrown text "no assets" must not appear in the
  // output.
  EXPECT_EXIT(build_context([]() -> AppContext { throw Error("no assets"); }), testing::ExitedWithCode(101),
              "^the generated Vamon `Context` panicked during creation\n$");
}

TEST(StartupDeathTest, AFatalStopWritesItsTextAndEndsWithAFailureStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::TempDir dir;
  // A plain file stands where a parent folder is needed, so the data directory below it cannot be
  // created and opening the database fails.
  dir.write("file", "not a folder");
  // Would return 0 if setup came back, so status 1 can only come from the fatal stop.
  struct NoWindow final : Shell {
    int run(AppContext, const std::function<void()>& setup, Dispatcher&) override {
      setup();
      return 0;
    }
  } shell;
  RunOptions options;
  options.setup = test_setup(dir / "file" / "Orvikan");
  EXPECT_EXIT(run(shell, options), testing::ExitedWithCode(1), "^Failed to open database: ");
}

TEST(Setup, FatalTextsOfTheSetUpHook) {
  core::runtime::Runtime runtime({.workers = 2, .blocking_threads = 2});
  Dispatcher dispatcher(runtime);
  // Starts without a subscriber, so that the check further down can tell whether set-up installed
  // one.
  auto previous = log::set_subscriber(nullptr);

  auto options = test_setup("/unused");
  // Takes the place of the path given above, which is therefore not used.
  options.data_dir = []() -> stdfs::path { throw Error("Could not determine data directory"); };
  try {
    setup_app(runtime, dispatcher, options);
    ADD_FAILURE() << "no fatal stop";
  } catch (const FatalStop& stop) {
    EXPECT_STREQ(stop.what(), "Could not determine data directory");
    EXPECT_EQ(stop.status(), 1);
  }

  // A database that cannot be opened stops before logging exists and before any state.
  test::TempDir dir;
  dir.write("file", "x");
  try {
    setup_app(runtime, dispatcher, test_setup(dir / "file" / "Orvikan"));
    ADD_FAILURE() << "no fatal stop";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(std::string(stop.what()).rfind("Failed to open database: ", 0), 0u) << stop.what();
  }
  EXPECT_EQ(log::subscriber(), nullptr);
  EXPECT_EQ(dispatcher.state(), nullptr);
  log::set_subscriber(previous);
}

TEST(Setup, CreatesAMissingDataDirectoryRegistersTheStateThenLogsTheStart) {
  core::runtime::Runtime runtime({.workers = 2, .blocking_threads = 2});
  Dispatcher dispatcher(runtime);
  auto previous = log::set_subscriber(nullptr);
  // The caller's environment could change the log filter or add colour codes, and the checks on
  // the output depend on both.
  unsetenv("ORVIK_LOG");
  setenv("NO_COLOR", "1", 1);
  test::TempDir dir;
  auto data_dir = dir / "new" / "Orvikan";

  // Capture has to begin before set-up, because the start line is written during it.
  testing::internal::CaptureStdout();
  auto state = setup_app(runtime, dispatcher, test_setup(data_dir));
  // A debug record from the program's own target passes while an info record from another target
  // does not, so the filter goes by target and not by level alone.
  log::debug("orvik_core::download", "after start");
  log::info("hyper", "filtered out");
  auto out = testing::internal::GetCapturedStdout();
  log::set_subscriber(previous);

  EXPECT_TRUE(stdfs::is_regular_file(data_dir / "orvik.db"));
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(dispatcher.state(), state);
  EXPECT_EQ(state->data_dir, data_dir);
  EXPECT_NE(out.find(" INFO orvik_vamon_lib: Orvikan starting \u2014 data dir: " + data_dir.string() + "\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("DEBUG orvik_core::download: after start"), std::string::npos);
  EXPECT_EQ(out.find("filtered out"), std::string::npos);
  // No escape character, hence no colour codes, as NO_COLOR asks.
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
}

TEST(State, StartsEmptyWithOneSharedClientAndEightPermits) {
  core::runtime::Runtime runtime({.workers = 2, .blocking_threads = 2});
  test::TempDir dir;
  platform::MemoryCredentialStore store;
  auto state = AppState::create(db::open_pool(dir / "orvik.db", store), dir.path());
  EXPECT_EQ(state->downloader->permits().available(), 8u);
  EXPECT_EQ(state->http.settings().user_agent.rfind("Orvikan/0.0.1 (", 0), 0u);
  EXPECT_EQ(state->curseforge.api_key(), std::nullopt);
  EXPECT_EQ(state->curseforge.base_url(), state->endpoints.curseforge_proxy);
  // The table is read through an awaited guard, so it takes a task on the runtime. Size plus count
  // gives 0 + 0 for an empty table, and count does not insert the key it looks for.
  auto keys = runtime.block_on([](auto running) -> core::runtime::Task<std::size_t> {
    auto table = co_await running->read();
    co_return table->size() + table->count("never-added");
  }(state->running));
  EXPECT_EQ(keys, 0u);
}

}  // namespace
}  // namespace orv::app
