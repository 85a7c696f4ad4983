#pragma once
// Unpacking the native libraries of one native archive (a jar) into an instance's
// natives folder: only files named *.dll, *.so, *.dylib or *.jnilib outside META-INF,
// each written flat under the last part of its name.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace orv::core::version {

// What extract_natives writes at most from one archive: one entry, and all entries
// together; past either the job fails.
inline constexpr std::uint64_t kMaxNativeEntryBytes = 256ull << 20;
inline constexpr std::uint64_t kMaxNativeArchiveBytes = 512ull << 20;

struct NativeLimits {
  std::uint64_t entry_bytes = kMaxNativeEntryBytes;
  std::uint64_t archive_bytes = kMaxNativeArchiveBytes;
};

// The file name an archive entry is written under, or nothing when the entry is not a
// native library. "/" and "\" both separate parts; empty and "." parts are ignored, and
// a name that ends in ".." has no last part.
std::optional<std::string_view> native_file_name(std::string_view entry_name);

// Creates `natives_dir` and writes every native library of `archive` into it, each
// through a temporary file and a rename, replacing a file of the same name; entries
// that are not files (folders, links) are passed by. Temporary files that an earlier
// run in a process now gone left in the folder are removed first. Blocking; run it on
// the blocking pool. Throws orv::Error: "IO error: ..." for the file system, entry data
// and the limits, "Download failed: zip open: ..." for a file that is not a readable
// zip, "Download failed: zip entry N: ..." for an entry that cannot be opened.
void extract_natives(const std::filesystem::path& natives_dir, const std::filesystem::path& archive,
                     NativeLimits limits = {});

// A native archive of a version; `fetched` when the install had a download task for it.
struct NativeArchive {
  std::filesystem::path path;
  bool fetched = true;
};

// extract_natives for each archive in order. An archive not on disk is passed by when it
// was not fetched (its library names no address), and fails with "Download failed:
// natives: <path> is missing after its download" when it was. Blocking.
void extract_version_natives(const std::filesystem::path& natives_dir, const std::vector<NativeArchive>& archives);

}  // namespace orv::core::version
