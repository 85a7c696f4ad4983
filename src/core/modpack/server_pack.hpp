#pragma once
// Server packs: dropping the mods that only work on a game client from a server pack
// archive, in place.

#include "records/results.hpp"

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core::modpack {

// Beginnings of the file names of client-only mods, compared lower-cased.
extern const std::array<std::string_view, 455> CLIENT_ONLY_MOD_PREFIXES;

// True when the entry lies directly in the archive's "mods" folder (after leading "./";
// "mods/" compared exactly, a backslash is no separator).
bool is_top_level_mod_file(std::string_view entry_name);

// True when the lower-cased file name begins with a lower-cased table entry.
bool is_client_only_mod(std::string_view file_name);

// Removes the client-only top-level mod files from the zip archive at `path` and answers
// their file names in archive order. Blocking; `send` gets an "extracting" record per
// entry and, when something goes, a "repacking" record per kept entry. Nothing matching:
// the file is left as it was. Otherwise the kept entries are copied undecompressed into
// a new archive beside the input, which replaces the input once complete; a failure
// removes the new archive and leaves the input as it was. Throws orv::Error.
std::vector<std::string> strip_client_mods(const std::filesystem::path& path,
                                           const std::function<void(const records::StripProgress&)>& send);

}  // namespace orv::core::modpack
