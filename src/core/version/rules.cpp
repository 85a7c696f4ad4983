/*
 * Judges rule lists by going through them in order and letting each applicable rule overwrite the
 * verdict so far. Library and argument rules share this scheme but test different conditions.
 */
#include "core/version/rules.hpp"

namespace orv::core::version {

namespace {

// An absent wish matches any platform.
bool matches(const std::optional<std::string>& want, const std::string& have) { return !want || *want == have; }

bool verdict(RuleAction a) { return a == RuleAction::allow; }

// A flag that is false asks for nothing, so a features record with no flag set applies.
bool offered(const RuleFeatures& f, bool custom_resolution) {
  return !f.is_demo_user && (!f.has_custom_resolution || custom_resolution) && !f.is_quick_play_enabled &&
         !f.is_quick_play_singleplayer && !f.is_quick_play_multiplayer && !f.is_quick_play_realms;
}

}  // namespace

bool library_allowed(const std::optional<Rules>& rules, const platform::OsInfo& os) {
  if (!rules || rules->empty()) return true;
  // Starts refused, so a list needs an applicable allow. With allow for all, then disallow for
  // "osx", "linux" ends true and "osx" false.
  bool allowed = false;
  for (const auto& r : *rules) {
    if (r.os && !(matches(r.os->name, os.name) && matches(r.os->arch, os.arch))) continue;
    allowed = verdict(r.action);
  }
  return allowed;
}

bool argument_allowed(const Rules& rules, bool custom_resolution, const platform::OsInfo& os) {
  if (rules.empty()) return true;
  bool allowed = false;
  for (const auto& r : rules) {
    if (r.os && !matches(r.os->name, os.name)) continue;
    if (r.features && !offered(*r.features, custom_resolution)) continue;
    allowed = verdict(r.action);
  }
  return allowed;
}

std::optional<std::string> natives_classifier(const std::optional<NativesMap>& natives, const platform::OsInfo& os) {
  if (!natives) return std::nullopt;
  auto it = natives->find(os.name);
  if (it == natives->end()) return std::nullopt;
  std::string out = it->second;
  static constexpr std::string_view placeholder = "${arch}";
  // The search resumes behind the inserted text, so replaced text is not scanned again;
  // "natives-${arch}" with bits "64" gives "natives-64".
  for (auto pos = out.find(placeholder); pos != std::string::npos; pos = out.find(placeholder, pos + os.bits.size()))
    out.replace(pos, placeholder.size(), os.bits);
  return out;
}

}  // namespace orv::core::version
