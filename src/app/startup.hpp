#pragma once
// The program's start: the command table and dispatcher, the application context built
// on a thread of its own with an 8 MiB stack, then the shell, which runs the set-up hook
// before it serves the front-end.

#include "app/dispatcher.hpp"
#include "app/setup.hpp"

#include <cstddef>
#include <functional>

namespace orv::app {

// What the desktop shell needs from the configuration: window, plug-ins, permissions
// and the embedded front-end. Filled by the configuration code.
struct AppContext {};

inline constexpr std::size_t context_stack_bytes = 8 * 1024 * 1024;
inline constexpr const char* context_thread_name = "generated vamon context creation";
inline constexpr const char* context_failed_text = "the generated Vamon `Context` panicked during creation";

// Runs `build` on the context thread and returns its context. Throws FatalStop "unable
// to create thread with 8MiB stack: <cause>". When `build` fails, writes
// context_failed_text and a line break to standard error and ends the process with
// status 101.
AppContext build_context(const std::function<AppContext()>& build);

// The desktop shell: builds the application from the context and runs it, calling
// `setup` once before it hands any call to `dispatcher`. Returns the exit status.
class Shell {
 public:
  virtual ~Shell() = default;
  virtual int run(AppContext context, const std::function<void()>& setup, Dispatcher& dispatcher) = 0;
};

struct RunOptions {
  std::function<AppContext()> build_context = [] { return AppContext{}; };
  SetupOptions setup;
  core::runtime::Options runtime;
};

// The whole start-up; returns the process's exit status. Fatal stops end the process.
int run(Shell& shell, const RunOptions& options = {});

}  // namespace orv::app
