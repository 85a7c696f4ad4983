/*
 * Translates uname() spellings into the names OsInfo uses, judging system and machine
 * independently. Unknown spellings are passed on unchanged.
 */
#include "platform/os_info.hpp"

namespace orv::platform {

OsInfo os_info_from_uname(std::string_view sysname, std::string_view machine) {
  OsInfo os;
  if (sysname == "Linux") {
    os.name = "linux";
  } else if (sysname == "Darwin") {
    os.name = "osx";
  } else if (sysname.substr(0, 5) == "MINGW" || sysname.substr(0, 6) == "CYGWIN" || sysname == "Windows_NT") {
    os.name = "windows";
  } else {
    os.name = std::string(sysname);
  }
  if (machine == "x86_64" || machine == "amd64" || machine == "AMD64") {
    os.arch = "x86_64";
    os.bits = "64";
  } else if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686" || machine == "x86") {
    os.arch = "x86";
    os.bits = "32";
  } else if (machine == "aarch64" || machine == "arm64") {
    os.arch = "arm64";
    // Catches names such as "armv7l". It must follow the 64-bit test, since "arm64" starts with
    // "arm" too.
    os.bits = "64";
  } else if (machine.substr(0, 3) == "arm") {
    os.arch = "arm32";
    os.bits = "32";
  } else {
    os.arch = std::string(machine);
    // The width is judged by the name: "riscv64" gives "64", "mips" gives "32".
    os.bits = machine.find("64") != std::string_view::npos ? "64" : "32";
  }
  return os;
}

}  // namespace orv::platform
