/*
 * Runs the shell to its end, then restarts the process if the page asked; otherwise the status
 * goes to the caller.
 */
#include "app/shell/desktop_shell.hpp"

namespace orv::app::shell {

int run_desktop(int argc, char** argv, RunOptions options, ShellOptions shell_options) {
  shell_options.argv.assign(argv, argv + argc);
  auto shell = make_desktop_shell(std::move(shell_options));
  int status = run(*shell, options);
  if (shell->restart_requested()) shell->restart_process();
  return status;
}

}  // namespace orv::app::shell
