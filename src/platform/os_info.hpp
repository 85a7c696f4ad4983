#pragma once
// The platform that version-file rules and native-library choices are judged against.

#include <string>
#include <string_view>

namespace orv::platform {

struct OsInfo {
  std::string name;  // "windows", "linux", "osx"
  std::string arch;  // "x86_64", "x86", "arm64", "arm32"
  std::string bits;  // "64" or "32": fills the "${arch}" placeholder of natives names

  bool operator==(const OsInfo&) const = default;
};

// The system this program runs on.
OsInfo current_os();

// Windows on x86-64.
inline OsInfo windows_x64() { return {"windows", "x86_64", "64"}; }

// The value for an OS name as uname() spells it ("Linux", "Darwin") and a machine
// name ("x86_64", "aarch64", "i686"). Unknown machines keep their own spelling.
OsInfo os_info_from_uname(std::string_view sysname, std::string_view machine);

}  // namespace orv::platform
