#pragma once
// The desktop shell: the window "main" with the web view that shows the embedded
// front-end, the bridge for commands, channels and events, the shell plug-ins and the
// permission check of every plug-in call. Its platform code lives in the folder of its
// system (src/app/shell/linux); everything the platform code drives is portable.

#include "app/startup.hpp"

#include <memory>
#include <string>
#include <vector>

namespace orv::app::shell {

struct ShellOptions {
  std::vector<std::string> argv;        // the program's arguments, for a restart
  bool page_console_to_stdout = false;  // the test build prints the page's console messages
  // A test build started by WebKitWebDriver: the web context takes automation sessions
  // and hands them the window's view. The launcher never sets it.
  bool allow_automation = false;
  // A test build's own script, run in the page before the page's scripts (benchmarks
  // note first-draw times with it). Empty: none.
  std::string test_page_script;
};

class DesktopShell : public Shell {
 public:
  // After run() has returned: whether the page asked for the program to restart.
  virtual bool restart_requested() const = 0;
  // Starts the program anew in this process with its arguments; returns only when that
  // cannot be done.
  virtual void restart_process() = 0;
};

std::unique_ptr<DesktopShell> make_desktop_shell(ShellOptions options);

// The program's entry behind main(): the desktop shell on the embedded front-end, the
// start-up, and a restart when the page asked for one.
int run_desktop(int argc, char** argv, RunOptions options, ShellOptions shell_options = {});

}  // namespace orv::app::shell
