#pragma once
// Version files and asset indexes as JSON text.
//
// The readers are strict: keys matched exactly, unknown keys skipped, a key given twice
// refused ("duplicate field `id`"), the first missing required key named ("missing
// field `mainClass`"), a record also accepted as an array of its fields in order, and
// only whitespace after the value. They throw orv::Error whose text is the reader's
// message followed by " at line L column C"; callers that report it to the player put
// "JSON error: " in front (see json_error in errors.hpp).
//
// The writers write every field in order, an absent optional value as null (only a
// library's absent "url" is left out); the pretty form indents by two spaces.

#include "core/version/asset_index.hpp"
#include "core/version/version_json.hpp"

#include <string>
#include <string_view>

namespace orv::core::version {

VersionJson parse_version_json(std::string_view text);
PartialVersionJson parse_partial_version_json(std::string_view text);
Probe parse_version_probe(std::string_view text);
AssetIndexJson parse_asset_index(std::string_view text);

std::string version_json_to_string(const VersionJson& version);
std::string version_json_to_pretty_string(const VersionJson& version);

}  // namespace orv::core::version
