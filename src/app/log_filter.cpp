#include "app/log_filter.hpp"

#include "base/text.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace orv::app {

namespace {

std::optional<int> parse_level(std::string_view text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "off") return 0;
  if (lower == "error") return static_cast<int>(log::Level::error);
  if (lower == "warn") return static_cast<int>(log::Level::warn);
  if (lower == "info") return static_cast<int>(log::Level::info);
  if (lower == "debug") return static_cast<int>(log::Level::debug);
  if (lower == "trace") return static_cast<int>(log::Level::trace);
  return std::nullopt;
}

bool valid_target(std::string_view t) {
  if (t.empty()) return false;
  return std::all_of(t.begin(), t.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-' || c == '.';
  });
}

}  // namespace

std::optional<LogFilter> LogFilter::parse(std::string_view text) {
  LogFilter filter;
  bool any = false;
  while (true) {
    auto comma = text.find(',');
    auto part = orv::text::trim(text.substr(0, comma));
    if (!part.empty()) {
      any = true;
      auto eq = part.find('=');
      if (eq == std::string_view::npos) {
        if (auto level = parse_level(part)) {
          filter.default_level_ = *level;
        } else if (valid_target(part)) {
          filter.add(part, static_cast<int>(log::Level::trace));
        } else {
          return std::nullopt;
        }
      } else {
        auto target = orv::text::trim(part.substr(0, eq));
        auto level = parse_level(orv::text::trim(part.substr(eq + 1)));
        if (!valid_target(target) || !level) return std::nullopt;
        filter.add(target, *level);
      }
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (!any) return std::nullopt;
  std::sort(filter.directives_.begin(), filter.directives_.end(),
            [](const Directive& a, const Directive& b) { return a.target.size() > b.target.size(); });
  return filter;
}

void LogFilter::add(std::string_view target, int max_level) {
  // Of two directives for one target the later wins.
  for (auto& d : directives_) {
    if (d.target == target) {
      d.max_level = max_level;
      return;
    }
  }
  directives_.push_back({std::string(target), max_level});
}

LogFilter LogFilter::from_environment() {
  if (const char* value = std::getenv(log_filter_variable)) {
    if (auto filter = parse(value)) return *filter;
  }
  return *parse(default_log_filter);
}

bool LogFilter::enabled(log::Level level, std::string_view target) const {
  int wanted = static_cast<int>(level);
  for (const auto& d : directives_) {
    if (target.substr(0, d.target.size()) == d.target) return wanted <= d.max_level;
  }
  return wanted <= default_level_;
}

}  // namespace orv::app
