/*
 * Maps what uname() reports to an OsInfo through os_info_from_uname, with fixed x86-64 Linux
 * values if uname() fails.
 */
#include "platform/os_info.hpp"

#include <sys/utsname.h>

namespace orv::platform {

OsInfo current_os() {
  struct utsname u {};
  if (::uname(&u) != 0) return {"linux", "x86_64", "64"};
  return os_info_from_uname(u.sysname, u.machine);
}

}  // namespace orv::platform
