#pragma once
// A Java runtime found in the launcher's java folder.

#include "records/json/record.hpp"

#include <cstdint>
#include <string>

namespace orv::records {

struct JavaInstall {
  std::string path;  // the runtime's java program
  std::uint32_t major_version = 0;
  std::string vendor;  // "Eclipse Adoptium", "Debian", ...
  std::string arch;    // "x64" or "x86"
  bool operator==(const JavaInstall&) const = default;
};

}  // namespace orv::records

namespace orv::records::json {

template <>
struct RecordInfo<JavaInstall> {
  using R = JavaInstall;
  static constexpr std::string_view name = "JavaInstall";
  static constexpr auto place = here();
  static constexpr auto fields = std::make_tuple(
      required("path", &R::path, " Path to the `java` / `java.exe` binary"),
      required("majorVersion", &R::major_version),
      required("vendor", &R::vendor),
      required("arch", &R::arch));
};

}  // namespace orv::records::json
