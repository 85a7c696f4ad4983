#pragma once
// Structured log events: a level, a target (the module path, such as
// "orvik_core::download") and a message. Events go to the installed subscriber;
// before one is installed they are dropped.

#include <fmt/format.h>

#include <memory>
#include <string>
#include <string_view>

namespace orv::log {

enum class Level : int { error = 1, warn = 2, info = 3, debug = 4, trace = 5 };

std::string_view level_name(Level level);  // "ERROR", "WARN", "INFO", "DEBUG", "TRACE"

struct Record {
  Level level;
  std::string target;
  std::string message;
};

class Subscriber {
 public:
  virtual ~Subscriber() = default;
  virtual bool enabled(Level level, std::string_view target) const = 0;
  virtual void write(const Record& record) = 0;
};

// Installs `s` (nullptr drops every event) and returns the one it replaces.
std::shared_ptr<Subscriber> set_subscriber(std::shared_ptr<Subscriber> s);
std::shared_ptr<Subscriber> subscriber();

bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string message);

template <typename... Args>
void event(Level level, std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  if (enabled(level, target)) write(level, target, fmt::format(f, std::forward<Args>(args)...));
}

#define ORV_LOG_FN(name, lvl)                                                              \
  template <typename... Args>                                                              \
  void name(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {      \
    event(Level::lvl, target, f, std::forward<Args>(args)...);                              \
  }
ORV_LOG_FN(error, error)
ORV_LOG_FN(warn, warn)
ORV_LOG_FN(info, info)
ORV_LOG_FN(debug, debug)
ORV_LOG_FN(trace, trace)
#undef ORV_LOG_FN

}  // namespace orv::log
