#pragma once
// Maven coordinates of libraries: their jar paths and their group-and-artifact key.

#include <optional>
#include <string>
#include <string_view>

namespace orv::core::version {

// group:artifact:version[:classifier] as group/with/slashes/artifact/version/
// artifact-version[-classifier].jar; the classifier takes the rest, colons included.
// Throws "Download failed: invalid maven coordinate: <coordinate>" for fewer than three
// pieces or a path that would leave its folder.
std::string maven_path(std::string_view coordinate);

// "group:artifact" of a child library's name; none when the name has no ":".
std::optional<std::string> child_library_key(std::string_view name);

// "group:artifact" of a parent library's name; a name without ":" gives "name:".
std::string parent_library_key(std::string_view name);

}  // namespace orv::core::version
