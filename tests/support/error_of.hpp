#pragma once
// The text of the exception `f` throws, or "" when it throws none.

#include <exception>
#include <functional>
#include <string>

namespace orv::test {

inline std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace orv::test
