#include "app/log_filter.hpp"
#include "app/logging.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace orv::app {
namespace {

using log::Level;

struct FilterCase {
  std::optional<std::string> variable;  // ORVIK_LOG, unset when absent
  Level level;
  std::string target;
  bool written;
};

TEST(LogFilter, EnvironmentOrDefault) {
  const std::vector<FilterCase> cases = {
      {std::nullopt, Level::debug, "orvik_core::download", true},
      {std::nullopt, Level::trace, "orvik_core::download", false},
      {std::nullopt, Level::info, "hyper::client", false},
      {std::nullopt, Level::warn, "hyper::client", true},
      {"info", Level::debug, "orvik_core", false},
      {"info", Level::info, "orvik_core", true},
      {"info", Level::info, "hyper", true},
      {"orvik=loud", Level::debug, "orvik_db::crypto", true},  // not a filter: the default applies
      {"orvik=loud", Level::info, "hyper", false},
      {"", Level::debug, "orvik_db", true},
      {"orvik_core=trace,orvik=error", Level::trace, "orvik_core::java", true},
      {"orvik_core=trace,orvik=error", Level::warn, "orvik_db", false},
      {"orvik_core=trace,orvik=error", Level::error, "other", false},  // no level alone: nothing else
      {"orvik_db, WARN", Level::trace, "orvik_db::crypto", true},      // a target alone: every level
      {"orvik=off,trace", Level::error, "orvik_core", false},
      {"orvik=debug,orvik=error", Level::warn, "orvik_core", false},  // the later directive wins
  };
  for (const auto& c : cases) {
    if (c.variable) {
      setenv(log_filter_variable, c.variable->c_str(), 1);
    } else {
      unsetenv(log_filter_variable);
    }
    EXPECT_EQ(LogFilter::from_environment().enabled(c.level, c.target), c.written)
        << (c.variable ? *c.variable : "<unset>") << " " << log::level_name(c.level) << " " << c.target;
  }
  unsetenv(log_filter_variable);
}

TEST(LogFilter, InvalidTexts) {
  for (const char* text : {"", " , ", "orvik=", "=debug", "orvik=debug=x", "or vik"}) {
    EXPECT_FALSE(LogFilter::parse(text).has_value()) << text;
  }
}

std::string written_by(bool colour, auto&& emit) {
  std::FILE* file = std::tmpfile();
  auto subscriber = make_text_subscriber(*LogFilter::parse("orvik=debug,warn"), file, colour);
  emit(*subscriber);
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

TEST(Logging, OneLinePerEventWithTimeLevelTargetAndMessage) {
  auto text = written_by(false, [](log::Subscriber& s) {
    s.write({Level::info, "orvik_vamon_lib", "Orvikan starting \u2014 data dir: /d"});
    s.write({Level::info, "hyper", "dropped by the filter"});
    s.write({Level::warn, "hyper", "kept"});
  });
  // 2026-01-02T03:04:05.678901Z  INFO orvik_vamon_lib: ...
  auto first = text.substr(0, text.find('\n'));
  ASSERT_GE(first.size(), 28u) << text;
  EXPECT_EQ(first[4], '-');
  EXPECT_EQ(first[10], 'T');
  EXPECT_EQ(first[26], 'Z');
  EXPECT_EQ(first.substr(27), "  INFO orvik_vamon_lib: Orvikan starting \u2014 data dir: /d");
  EXPECT_EQ(text.find("dropped"), std::string::npos);
  EXPECT_NE(text.find("  WARN hyper: kept\n"), std::string::npos);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);

  auto coloured = written_by(true, [](log::Subscriber& s) { s.write({Level::error, "orvik_db", "x"}); });
  EXPECT_NE(coloured.find("\x1b["), std::string::npos);
  EXPECT_NE(coloured.find("ERROR"), std::string::npos);
}

}  // namespace
}  // namespace orv::app
