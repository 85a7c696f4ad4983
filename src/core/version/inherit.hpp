#pragma once
// Installed version files that inherit from a parent, merged into one complete version.

#include "core/version/version_json.hpp"

#include <filesystem>
#include <string_view>

namespace orv::core::version {

// The longest chain of "inheritsFrom" steps that load_version_json follows.
inline constexpr int kMaxInheritanceDepth = 16;

// The child merged into its parent: the child's id; type, mainClass, assetIndex,
// downloads, javaVersion and minecraftArguments replaced whole when the child has
// them; the child's libraries first, then the parent's whose group:artifact the child
// does not name (and, when any name holds ":log4j-slf4j2-impl:", every
// ":log4j-slf4j-impl:" library dropped); game arguments parent then child, JVM
// arguments child then parent.
VersionJson merge_inherited_version(VersionJson parent, PartialVersionJson child);

// Reads <data_dir>/versions/<id>/<id>.json and, while a file names a parent in
// "inheritsFrom", the parent too, merging each child into its parent.
// Errors: "Version not found: <id>" for an id that would leave the versions folder or a
// file that cannot be read as text (the id of that level); "JSON error: <reader text>"
// for a file that is not a valid version file; a text naming the chain when it loops
// or is deeper than kMaxInheritanceDepth.
VersionJson load_version_json(const std::filesystem::path& data_dir, std::string_view id);

// The same, with the id at the end of the chain: the game version whose jar it runs.
struct LoadedVersion {
  VersionJson version;
  std::string base_id;
};
LoadedVersion load_version_chain(const std::filesystem::path& data_dir, std::string_view id);

}  // namespace orv::core::version
