#pragma once
// Rule lists of version files: when a library or a launch argument applies, judged
// against a platform value.

#include "platform/os_info.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orv::core::version {

enum class RuleAction { allow, disallow };

struct OsConstraint {
  std::optional<std::string> name;
  std::optional<std::string> arch;
  std::optional<std::string> version;  // kept, never judged
  bool operator==(const OsConstraint&) const = default;
};

struct RuleFeatures {
  bool is_demo_user = false;
  bool has_custom_resolution = false;
  bool is_quick_play_enabled = false;
  bool is_quick_play_singleplayer = false;
  bool is_quick_play_multiplayer = false;
  bool is_quick_play_realms = false;
  bool operator==(const RuleFeatures&) const = default;
};

struct LibraryRule {
  RuleAction action = RuleAction::allow;
  std::optional<OsConstraint> os;
  std::optional<RuleFeatures> features;
  bool operator==(const LibraryRule&) const = default;
};

using Rules = std::vector<LibraryRule>;
using NativesMap = std::map<std::string, std::string>;

// Library form: an absent or empty list allows; otherwise the last rule whose os name
// and arch (when given) equal the platform's decides, and none applying disallows.
// Features are not looked at.
bool library_allowed(const std::optional<Rules>& rules, const platform::OsInfo& os);

// Argument form: an empty list allows; the os name (when given) must equal the
// platform's, the arch is not looked at, and features must be ones this launcher
// offers (only a custom resolution, when `custom_resolution`).
bool argument_allowed(const Rules& rules, bool custom_resolution, const platform::OsInfo& os);

// The classifier of a library's native archive: the natives entry under the platform's
// OS name with every "${arch}" replaced by the platform's bit width.
std::optional<std::string> natives_classifier(const std::optional<NativesMap>& natives, const platform::OsInfo& os);

}  // namespace orv::core::version
