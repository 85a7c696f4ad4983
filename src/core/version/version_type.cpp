#include "core/version/version_type.hpp"

#include <array>
#include <utility>

namespace orv::core::version {

namespace {
constexpr std::array<std::pair<VersionType, std::string_view>, 4> kTypes{{
    {VersionType::release, "release"},
    {VersionType::snapshot, "snapshot"},
    {VersionType::old_beta, "old_beta"},
    {VersionType::old_alpha, "old_alpha"},
}};
}  // namespace

std::string_view version_type_text(VersionType t) {
  for (const auto& [type, text] : kTypes)
    if (type == t) return text;
  return "release";
}

std::optional<VersionType> version_type_from_text(std::string_view s) {
  for (const auto& [type, text] : kTypes)
    if (text == s) return type;
  return std::nullopt;
}

}  // namespace orv::core::version
