#include "app/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace orv::app {

void fatal_exit(const std::string& message, int status) {
  std::fputs(message.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::fflush(stdout);
  std::_Exit(status);
}

}  // namespace orv::app
