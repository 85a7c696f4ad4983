/*
 * Picks the java program that starts a game from a list of installed runtimes or an override.
 * Selection goes by recorded major versions alone; the chosen path is checked on disk only
 * afterwards, so a runtime that has vanished raises an error instead of falling back to the next
 * candidate.
 */
#include "core/java/choose.hpp"

#include "base/error.hpp"
#include "core/java/probe.hpp"

#include <fmt/format.h>

namespace orv::core::java {

std::uint32_t required_java_major(const version::VersionJson& version) {
  return version.java_version ? version.java_version->major_version : 8;
}

std::string no_java_text(std::uint32_t major) {
  return fmt::format("No Java >= {} found. Please download a suitable Java version via Manage Java.", major);
}

std::string java8_required_text() {
  return "Java 8 is required for this Minecraft version. Please download Java 8 via Manage Java.";
}

std::filesystem::path choose_java(const std::vector<records::JavaInstall>& installs, std::uint32_t required,
                                  const std::optional<std::string>& override_path) {
  if (override_path && !override_path->empty()) {
    std::filesystem::path program(*override_path);
    check_java_executable(program);
    return program;
  }
  const records::JavaInstall* chosen = nullptr;
  for (const auto& install : installs) {
    if (install.major_version == required) {
      chosen = &install;
      break;
    }
    // With 17 required and majors 25, 21, 21 listed, 25 is held first, then the first 21 replaces
    // it; the second is not strictly lower.
    if (required != 8 && install.major_version > required &&
        (!chosen || install.major_version < chosen->major_version))
      chosen = &install;
  }
  if (!chosen) throw Error(required == 8 ? java8_required_text() : no_java_text(required));
  std::filesystem::path program(chosen->path);
  check_java_executable(program);
  return program;
}

}  // namespace orv::core::java
