#pragma once
// What the two pack formats share: the override files of a pack archive and the game
// version and loader a pack runs on.
//
// A reader checks the whole archive and lists the override files without holding their
// bytes; the installer writes them afterwards with extract_overrides, while the archive is
// still on disk:
//
//   auto pack = read_mrpack_index(archive);                 // fails as a whole, or
//   ...create the instance, fetch pack.index.files...
//   extract_overrides(archive, pack.overrides, instance_dir);

#include "core/archive/zip_reader.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core::modpack {

// The most a pack's index or manifest may take in memory.
inline constexpr std::uint64_t max_document_bytes = 64ull << 20;

// One file of a pack's override folder.
struct OverrideFile {
  // Below the override folder, '/' between parts (a '\' in the archive counts as one);
  // checked: it never leaves the folder it is written into.
  std::string path;
  std::size_t entry = 0;   // position of its entry in the archive
  std::uint64_t size = 0;  // as the archive states it
  bool operator==(const OverrideFile&) const = default;
};

struct GameAndLoader {
  std::string game_version;                   // may be empty
  std::string loader;                         // "vanilla" without one
  std::optional<std::string> loader_version;  // none for "vanilla"
  bool operator==(const GameAndLoader&) const = default;
};

// Walks every entry of the archive once. Each entry is opened, so an encrypted or
// unreadable one fails the walk wherever it lies; the files below one of `folders` (each
// given with its trailing '/') are read to their end, so a damaged one fails here rather
// than while the files are written. Gives them folder by folder, each in archive order.
// A name that would leave the folder is left out, with a warning.
std::vector<OverrideFile> list_overrides(const std::filesystem::path& archive,
                                         const std::vector<std::string>& folders);

// The same list from the entries' headers alone: no entry is opened or read, so nothing
// of the archive's data is checked yet (check_and_extract_overrides does that).
std::vector<OverrideFile> list_override_headers(const std::filesystem::path& archive,
                                                const std::vector<std::string>& folders);

// The same, with every entry first given to `visit`, which may read it.
using EntryVisit = std::function<void(archive::ZipReader&, const archive::ZipEntry&)>;
std::vector<OverrideFile> list_override_headers(const std::filesystem::path& archive,
                                                const std::vector<std::string>& folders, const EntryVisit& visit);

// Part `part` of `parts` walks over the archive that together check it as list_overrides
// does and write `files` into `target` on the way, as extract_overrides does; the parts
// may run at once. `listed` is every file list_override_headers gave for `folders`
// (`files` is some of them): the parts share them out by size, the other entries by
// position. A damaged or unreadable entry fails its part with the archive reader's text;
// a file that cannot be written is logged and left out, and the walk goes on.
void check_and_extract_overrides(const std::filesystem::path& archive, const std::vector<std::string>& folders,
                                 const std::vector<OverrideFile>& listed, const std::vector<OverrideFile>& files,
                                 const std::filesystem::path& target, std::size_t part = 0, std::size_t parts = 1);

// Writes `files` into `target` in one walk over the archive, each through a temporary
// file in its folder and a rename. Nothing is written outside `target`; a link met there
// is replaced, never followed. When a path is listed twice the later file is written.
void extract_overrides(const std::filesystem::path& archive, const std::vector<OverrideFile>& files,
                       const std::filesystem::path& target);

}  // namespace orv::core::modpack
