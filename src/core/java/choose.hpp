#pragma once
// Which Java runtime starts a game version.

#include "core/version/version_json.hpp"
#include "records/java.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orv::core::java {

// The major version a version file asks for; 8 when it names none.
std::uint32_t required_java_major(const version::VersionJson& version);

// "No Java >= <major> found. Please download a suitable Java version via Manage Java."
std::string no_java_text(std::uint32_t major);
// "Java 8 is required for this Minecraft version. Please download Java 8 via Manage Java."
std::string java8_required_text();

// The java program that starts a game needing `required`:
// - the override when one is given (empty counts as none), which must be an executable
//   file (check_java_executable's texts);
// - for 8: the first runtime of major 8 exactly (old games do not start on newer ones),
//   else java8_required_text();
// - otherwise the first runtime of that major, else the first of the lowest newer major,
//   else no_java_text(required).
// The chosen runtime's program is checked as an override is.
std::filesystem::path choose_java(const std::vector<records::JavaInstall>& installs, std::uint32_t required,
                                  const std::optional<std::string>& override_path = std::nullopt);

}  // namespace orv::core::java
