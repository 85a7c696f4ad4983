/*
 * Brings the program up in one fixed order: command metadata, runtime, dispatcher, context, and
 * then the shell, whose exit status becomes the result. A FatalStop that reaches `run` from any of
 * these steps ends in its single catch.
 */
#include "app/startup.hpp"

#include "app/command_metadata.hpp"
#include "app/fatal.hpp"
#include "platform/thread.hpp"

#include <cstdio>
#include <optional>

namespace orv::app {

AppContext make_context(shell::AssetTable assets) {
  return AppContext{
      .config = shell::default_config(),
      .assets = assets,
      .permissions = shell::program_access_list(),
  };
}

AppContext build_context(const std::function<AppContext()>& build) {
  std::optional<AppContext> context;
  std::exception_ptr failure;
  try {
    failure = platform::run_on_thread(context_thread_name, context_stack_bytes, [&] { context = build(); });
  } catch (const std::exception& e) {
    throw fatal_with_cause("unable to create thread with 8MiB stack", e);
  }
  // A failed `build` arrives here as a stored exception, not a thrown one. An unset context counts
  // as the same failure, so the dereference below has a value.
  if (failure || !context) fatal_exit(context_failed_text, 101);
  return *context;
}

int run(Shell& shell, const RunOptions& options) {
  try {
    // Held for the whole run, as the bindings describe the program; nothing reads it.
    const CommandMetadata metadata = collect_command_metadata(options.commands);
    // Declared before the dispatcher built on it, so it is destroyed after it.
    core::runtime::Runtime runtime(options.runtime);
    Dispatcher dispatcher(runtime, options.commands);
    AppContext context = build_context(options.build_context);
    return shell.run(
        context, [&] { setup_app(runtime, dispatcher, options.setup); }, dispatcher);
  } catch (const FatalStop& stop) {
    fatal_exit(stop);
  }
}

}  // namespace orv::app
