#pragma once
// The Adoptium API (version 3): which JRE build to fetch for a major version, and the
// package in its answer for the system we run on.

#include "platform/os_info.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::core::java {

// Java 8 is always this build.
inline constexpr std::string_view pinned_java8_release = "jdk8u312-b07";

// The API's names for a platform and the archive its packages come in.
struct AdoptiumTarget {
  std::string os;         // "linux", "windows", "mac"
  std::string arch;       // "x64", "x86", "aarch64", "arm"
  std::string extension;  // ".tar.gz" or ".zip"
  bool operator==(const AdoptiumTarget&) const = default;
};

// Nothing for a platform Adoptium builds no runtime for.
std::optional<AdoptiumTarget> adoptium_target(const platform::OsInfo& os);

// The request for the JRE of `major`: the newest generally available release, or for 8
// the pinned release, of Eclipse's hotspot builds for `target`.
std::string adoptium_release_url(std::string_view api_base, std::uint32_t major, const AdoptiumTarget& target);

struct AdoptiumPackage {
  std::string release_name;  // "jdk-21.0.5+11"
  std::string name;          // the archive's file name
  std::string link;
  std::string sha256;  // lower-case hex
  std::optional<std::uint64_t> size;
  bool operator==(const AdoptiumPackage&) const = default;
};

// From the answer (one release, or a list whose first entry is taken): the JRE package
// for `target`. Throws orv::Error naming what is missing or unusable: no such package, a
// checksum that is not 64 hex digits, an address that is not http(s), or a release or
// file name that is not a plain name.
AdoptiumPackage pick_adoptium_package(std::string_view answer, const AdoptiumTarget& target);

// The folder a release is kept in below the java folder: "<release name>-jre".
std::string runtime_folder_name(const AdoptiumPackage& package);

}  // namespace orv::core::java
