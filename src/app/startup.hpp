#pragma once
// The program's start: the command metadata (held, never written out), the command table
// and dispatcher, the application context built on a thread of its own with an 8 MiB
// stack, then the shell, which runs the set-up hook before it serves the front-end.

#include "app/command_table.hpp"
#include "app/dispatcher.hpp"
#include "app/setup.hpp"
#include "app/shell/assets.hpp"
#include "app/shell/config.hpp"
#include "app/shell/permissions.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <span>

namespace orv::app {

// What the desktop shell needs from the configuration: window, plug-in settings,
// permissions and the embedded front-end. Read-only once built.
struct AppContext {
  shell::AppConfig config;
  shell::AssetTable assets;                                 // the embedded front-end
  std::shared_ptr<const shell::AccessList> permissions;     // none: every plug-in call is refused
};

// The program's context around the embedded front-end `assets`.
AppContext make_context(shell::AssetTable assets);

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
  std::span<const CommandEntry> commands = command_table();
  SetupOptions setup;
  core::runtime::Options runtime;
};

// The whole start-up; returns the process's exit status. Fatal stops end the process.
int run(Shell& shell, const RunOptions& options = {});

}  // namespace orv::app
