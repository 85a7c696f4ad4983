#pragma once
// The log filter: comma-separated directives, each a level alone (the level of every
// target no other directive names) or "target=level", where the target is a prefix of
// the event targets it covers ("orvik" covers "orvik_core::download"). A target alone
// means every level. The longest matching prefix decides; without a match and without
// a level alone, nothing is written.
//
//   orvik=debug,warn      debug and above from orvik*, warn and above from the rest

#include "base/log.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

inline constexpr std::string_view default_log_filter = "orvik=debug,warn";
// The environment variable that replaces the default filter.
inline constexpr const char* log_filter_variable = "ORVIK_LOG";

class LogFilter {
 public:
  // Nothing when `text` is not a valid filter (an empty text included).
  static std::optional<LogFilter> parse(std::string_view text);
  // ORVIK_LOG when it is set and valid, else the default; an invalid value is not reported.
  static LogFilter from_environment();

  bool enabled(log::Level level, std::string_view target) const;

 private:
  struct Directive {
    std::string target;
    int max_level;  // 0: off, else the most verbose log::Level allowed
  };
  void add(std::string_view target, int max_level);

  std::vector<Directive> directives_;  // longest target first
  int default_level_ = 0;
};

}  // namespace orv::app
