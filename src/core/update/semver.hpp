#pragma once
// Semantic versions (semver.org 2.0.0) as the updater compares them: the release's
// version against the running program's.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core::update {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;  // the pre-release identifiers; empty for a release
  std::string build;             // build metadata; no part of the order

  // Precedence: numbers first, then a pre-release ranks below its release, then the
  // identifiers one by one (numeric ones as numbers, below alphanumeric ones), then
  // the longer list. Versions that differ only in build metadata are equal.
  std::strong_ordering operator<=>(const SemVer& other) const;
  bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }
};

// "MAJOR.MINOR.PATCH[-pre][+build]" exactly: no leading zeros in numbers, no empty
// identifiers, nothing around it. Nothing for any other text.
std::optional<SemVer> parse_semver(std::string_view text);

}  // namespace orv::core::update
