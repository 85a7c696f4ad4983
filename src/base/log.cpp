/*
 * Keeps the one subscriber of the process in an atomic shared pointer and passes events to it;
 * each call loads its own reference, so a subscriber replaced meanwhile by another thread stays
 * alive until that call ends.
 */
#include "base/log.hpp"

#include <atomic>

namespace orv::log {

namespace {
std::atomic<std::shared_ptr<Subscriber>>& slot() {
  // Made on first use, so logging also works during static initialisation.
  static std::atomic<std::shared_ptr<Subscriber>> s;
  return s;
}
}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::error: return "ERROR";
    case Level::warn: return "WARN";
    case Level::info: return "INFO";
    case Level::debug: return "DEBUG";
    case Level::trace: return "TRACE";
  }
  return "UNKNOWN";
}

std::shared_ptr<Subscriber> set_subscriber(std::shared_ptr<Subscriber> s) { return slot().exchange(std::move(s)); }

std::shared_ptr<Subscriber> subscriber() { return slot().load(); }

bool enabled(Level level, std::string_view target) {
  auto s = slot().load();
  return s && s->enabled(level, target);
}

void write(Level level, std::string_view target, std::string message) {
  if (auto s = slot().load()) s->write(Record{level, std::string(target), std::move(message)});
}

}  // namespace orv::log
