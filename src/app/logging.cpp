#include "app/logging.hpp"

#include "base/error.hpp"

#include <spdlog/details/log_msg.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/details/console_globals.h>
#include <spdlog/sinks/ansicolor_sink.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace orv::app {

namespace {

spdlog::level::level_enum to_spdlog(log::Level level) {
  switch (level) {
    case log::Level::error:
      return spdlog::level::err;
    case log::Level::warn:
      return spdlog::level::warn;
    case log::Level::info:
      return spdlog::level::info;
    case log::Level::debug:
      return spdlog::level::debug;
    case log::Level::trace:
      return spdlog::level::trace;
  }
  return spdlog::level::info;
}

// The level as five right-aligned capitals: "ERROR", " WARN", " INFO".
class LevelFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    std::string_view name = "TRACE";
    switch (msg.level) {
      case spdlog::level::err:
        name = "ERROR";
        break;
      case spdlog::level::warn:
        name = " WARN";
        break;
      case spdlog::level::info:
        name = " INFO";
        break;
      case spdlog::level::debug:
        name = "DEBUG";
        break;
      default:
        break;
    }
    dest.append(name.data(), name.data() + name.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

class TextSubscriber final : public log::Subscriber {
 public:
  TextSubscriber(LogFilter filter, std::FILE* out, bool colour) : filter_(std::move(filter)) {
    auto mode = colour ? spdlog::color_mode::always : spdlog::color_mode::never;
    auto sink = std::make_shared<spdlog::sinks::ansicolor_sink<spdlog::details::console_mutex>>(out, mode);
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
    formatter->add_flag<LevelFlag>('*').set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %^%*%$ %v");
    sink->set_formatter(std::move(formatter));
    logger_ = std::make_shared<spdlog::logger>("orvikan", std::move(sink));
    logger_->set_level(spdlog::level::trace);
    logger_->flush_on(spdlog::level::trace);
  }

  bool enabled(log::Level level, std::string_view target) const override {
    return filter_.enabled(level, target);
  }

  void write(const log::Record& r) override {
    if (!filter_.enabled(r.level, r.target)) return;
    logger_->log(to_spdlog(r.level), "{}: {}", r.target, r.message);
  }

 private:
  LogFilter filter_;
  std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace

std::shared_ptr<log::Subscriber> make_text_subscriber(LogFilter filter, std::FILE* out, bool colour) {
  try {
    return std::make_shared<TextSubscriber>(std::move(filter), out, colour);
  } catch (const std::exception& e) {
    throw Error(e.what());
  }
}

void install_logging() {
  const char* no_color = std::getenv("NO_COLOR");
  bool colour = !(no_color && *no_color);
  log::set_subscriber(make_text_subscriber(LogFilter::from_environment(), stdout, colour));
}

}  // namespace orv::app
