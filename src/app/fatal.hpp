#pragma once
// Fatal stops happen only at start-up: the message goes to standard error and the
// process ends with a failure status. Start-up code throws FatalStop; the program's
// entry catches it and ends the process (fatal_exit).

#include <stdexcept>
#include <string>

namespace orv::app {

class FatalStop : public std::runtime_error {
 public:
  explicit FatalStop(const std::string& message, int status = 1)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// "<label>: <cause>", the form of every fatal message that carries a cause.
inline FatalStop fatal_with_cause(const std::string& label, const std::exception& cause) {
  return FatalStop(label + ": " + cause.what());
}

// Writes the message and a line break to standard error and ends the process at once.
[[noreturn]] void fatal_exit(const std::string& message, int status);
[[noreturn]] inline void fatal_exit(const FatalStop& stop) { fatal_exit(stop.what(), stop.status()); }

}  // namespace orv::app
