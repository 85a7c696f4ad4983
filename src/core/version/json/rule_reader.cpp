#include "core/version/json/readers.hpp"
#include "core/version/json/struct_reader.hpp"

#include <fmt/format.h>

namespace orv::core::version::json {

namespace {

constexpr std::array<Field, 3> kRuleFields{{{"action", true}, {"os", false}, {"features", false}}};
constexpr std::array<Field, 3> kOsFields{{{"name", false}, {"arch", false}, {"version", false}}};
constexpr std::array<Field, 6> kFeatureFields{{{"is_demo_user", false},
                                               {"has_custom_resolution", false},
                                               {"is_quick_play_enabled", false},
                                               {"is_quick_play_singleplayer", false},
                                               {"is_quick_play_multiplayer", false},
                                               {"is_quick_play_realms", false}}};

RuleAction read_action(TextReader& r) {
  if (r.peek() != '"') throw r.peek_error("expected value");
  std::string s = r.read_string();
  if (s == "allow") return RuleAction::allow;
  if (s == "disallow") return RuleAction::disallow;
  throw r.error(fmt::format("unknown variant `{}`, expected `allow` or `disallow`", s));
}

std::optional<std::string> read_optional_text(TextReader& r) { return read_optional(r, read_text); }

OsConstraint read_os(TextReader& r) {
  OsConstraint os;
  read_struct(r, "OsConstraint", kOsFields, [&](std::size_t i) {
    auto v = read_optional_text(r);
    (i == 0 ? os.name : i == 1 ? os.arch : os.version) = std::move(v);
  });
  return os;
}

RuleFeatures read_features(TextReader& r) {
  RuleFeatures f;
  bool* slots[] = {&f.is_demo_user,          &f.has_custom_resolution,      &f.is_quick_play_enabled,
                   &f.is_quick_play_singleplayer, &f.is_quick_play_multiplayer, &f.is_quick_play_realms};
  read_struct(
      r, "RuleFeatures", kFeatureFields, [&](std::size_t i) { *slots[i] = r.read_bool(); }, ShortArray::defaults);
  return f;
}

}  // namespace

LibraryRule read_rule(TextReader& r) {
  LibraryRule rule;
  read_struct(r, "LibraryRule", kRuleFields, [&](std::size_t i) {
    if (i == 0)
      rule.action = read_action(r);
    else if (i == 1)
      rule.os = read_optional(r, read_os);
    else
      rule.features = read_optional(r, read_features);
  });
  return rule;
}

Rules read_rules(TextReader& r) { return read_list(r, read_rule); }

}  // namespace orv::core::version::json
