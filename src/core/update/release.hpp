#pragma once
// The release description at the update endpoint ("latest.json"): the newest version,
// its notes and date, and a package address with its signature, either per platform
// key ("platforms") or once at the top level ("url", "signature").
//
//   {"version": "0.1.0", "notes": "...", "pub_date": "2025-06-01T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<base64>"}}}

#include "core/update/semver.hpp"
#include "platform/os_info.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orv::core::update {

inline constexpr std::string_view invalid_release_text = "Could not fetch a valid release JSON from the remote";

struct PackageEntry {
  std::string url;
  std::string signature;  // base64 of a minisign signature file; empty when the entry has none
};

struct ReleaseDescription {
  std::string version;  // as written
  SemVer semver;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // RFC 3339, as written
  std::map<std::string, PackageEntry, std::less<>> platforms;
  std::optional<PackageEntry> package;  // the top-level form

  // The package for `platform_key`: its "platforms" entry, else the top-level one.
  // Throws orv::Error "The release has no package for the platform <key>".
  const PackageEntry& package_for(std::string_view platform_key) const;
};

// Throws orv::Error invalid_release_text for text that is not such a description: not a
// JSON object, no semantic `version`, `notes` or `pub_date` of the wrong kind (or a date
// that is not RFC 3339), a package entry without a text `url`, or neither form.
ReleaseDescription read_release(std::string_view json_text);

// The key of this build's package: the system and the machine, "linux-x86_64".
std::string platform_key(const platform::OsInfo& os);

}  // namespace orv::core::update
