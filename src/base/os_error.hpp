#pragma once
// The operating system's reason for a failed call, as the player reads it:
// "No such file or directory (os error 2)".

#include <cstring>
#include <string>
#include <system_error>

namespace orv {

inline std::string os_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

inline std::string os_error_text(const std::error_code& ec) {
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return os_error_text(ec.value());
  return ec.message();
}

}  // namespace orv
