#pragma once
// The one error type of the back-end. Its message is the plain text a command hands
// to the front-end, so lower layers word it as the user should read it.

#include <stdexcept>
#include <string>

namespace orv {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
  explicit Error(const char* message) : std::runtime_error(message) {}
};

// Puts a step label in front of an error's text: with_context("manifest: ", e).
inline Error with_context(const std::string& label, const std::exception& cause) {
  return Error(label + cause.what());
}

}  // namespace orv
