#pragma once
// The kind of a game version, as the version list and version files spell it.

#include <string_view>

namespace orv::core::version {

enum class VersionType { release, snapshot, old_beta, old_alpha };

std::string_view version_type_text(VersionType t);  // "release", "snapshot", "old_beta", "old_alpha"

}  // namespace orv::core::version
