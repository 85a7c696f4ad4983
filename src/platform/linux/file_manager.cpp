#include "platform/file_manager.hpp"

#include "base/log.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace orv::platform {

void open_in_file_manager(const std::filesystem::path& folder) noexcept {
  try {
    // An argument vector, no shell: the path reaches xdg-open as one argument, whatever
    // it holds.
    std::string program = "xdg-open";
    std::string arg = folder.native();
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
      log::debug("orvik_platform::file_manager", "xdg-open not started: {}", std::strerror(rc));
      return;
    }
    // Reap exactly this child once it ends, so it leaves no zombie; other children
    // (games, installers) keep their exit statuses for their own waiters.
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // Out of threads or memory: the folder just does not open.
  }
}

}  // namespace orv::platform
