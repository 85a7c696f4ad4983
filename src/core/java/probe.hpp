#pragma once
// Asking a Java runtime what it is: "<java> -version" prints its version, vendor and
// kind of virtual machine on standard error.

#include "platform/os_info.hpp"
#include "records/java.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core::java {

inline constexpr std::chrono::milliseconds default_probe_timeout{10'000};

// The file name of the java program: "java.exe" on Windows, "java" elsewhere.
std::string_view java_program_name(const platform::OsInfo& os);

// The major version of a version text: 8 for "1.8.0_312", 17 for "17.0.9", 21 for
// "21-ea"; nothing for a text that does not start with a number.
std::optional<std::uint32_t> java_major_of(std::string_view version);

struct JavaVersionInfo {
  std::uint32_t major = 0;
  std::string vendor;
  std::string arch;
  bool operator==(const JavaVersionInfo&) const = default;
};

// Reads the "-version" output: the first line holding `version "<v>"` gives the major;
// the vendor comes from the names in the output ("Temurin" is "Eclipse Adoptium", ...,
// else "OpenJDK" or "Unknown"); the arch is "x64" for a "64-Bit" virtual machine, else
// "x86". Nothing when no version line is there.
std::optional<JavaVersionInfo> parse_java_version_output(std::string_view text);

// Refuses anything but an absolute path of an existing, executable regular file (links
// followed): "Java path must be an absolute path: <p>", "Java executable not found:
// <p>", "Java path is not an executable file: <p>".
void check_java_executable(const std::filesystem::path& path);

// Runs "<java> -version" for every path at once (each checked first) and reads their
// answers, all within `timeout`; a runtime that has not answered by then is killed.
// Blocking. One entry per path, in order: the runtime, or the reason it was left out.
struct ProbeResult {
  std::optional<records::JavaInstall> install;
  std::string failure;  // set when install is not
};
std::vector<ProbeResult> probe_java_runtimes(const std::vector<std::filesystem::path>& programs,
                                             std::chrono::milliseconds timeout = default_probe_timeout);

}  // namespace orv::core::java
