#pragma once
// Checks on names from version files before they become parts of paths. "/" and "\"
// both separate parts; absolute paths, drive prefixes, empty, "." and ".." parts and
// NUL bytes are refused.

#include <filesystem>
#include <string>
#include <string_view>

namespace orv::core::version {

// A version id (or "inheritsFrom") as a relative path below the versions folder, or
// throws "Version not found: <id>".
std::string checked_version_id(std::string_view id);

// <versions_dir>/<id>/<last part of id><extension> (".json", ".jar"), the id checked as
// checked_version_id does.
std::filesystem::path version_file_path(const std::filesystem::path& versions_dir, std::string_view id,
                                        std::string_view extension);

// A library path from a version file, joined with "/", or throws an error naming it.
std::string checked_library_path(std::string_view path);

// An asset-index id, stored as assets/indexes/<id>.json, or throws an error naming it.
std::string checked_asset_index_id(std::string_view id);

// True for 40 lower-case hex digits.
bool is_sha1_hex(std::string_view s);

}  // namespace orv::core::version
