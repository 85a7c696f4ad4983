#pragma once
// Captures every log event while it lives, and puts the previous subscriber back after.

#include "base/log.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orv::test {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<log::Record> records() const;
  // Each event as "LEVEL target: message".
  std::vector<std::string> lines() const;
  std::string all_text() const;  // every line, joined by newlines
  bool contains(std::string_view needle) const;

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
  std::shared_ptr<log::Subscriber> previous_;
};

}  // namespace orv::test
