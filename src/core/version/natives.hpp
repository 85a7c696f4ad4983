#pragma once
// Unpacking the native libraries of one native archive (a jar) into an instance's
// natives folder: only files named *.dll, *.so, *.dylib or *.jnilib outside META-INF,
// each written flat under the last part of its name.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace orv::core::version {

// The largest entry extract_natives writes by default; a bigger one fails the job.
inline constexpr std::uint64_t kMaxNativeEntryBytes = 256ull << 20;

// The file name an archive entry is written under, or nothing when the entry is not a
// native library. "/" and "\" both separate parts; empty and "." parts are ignored, and
// a name that ends in ".." has no last part.
std::optional<std::string_view> native_file_name(std::string_view entry_name);

// Creates `natives_dir` and writes every native library of `archive` into it, each
// through a temporary file and a rename, replacing a file of the same name. Blocking;
// run it on the blocking pool. Throws orv::Error: "IO error: ..." for the file system
// and entry data, "Download failed: zip open: ..." for a file that is not a readable
// zip, "Download failed: zip entry N: ..." for an entry that cannot be opened.
void extract_natives(const std::filesystem::path& natives_dir, const std::filesystem::path& archive,
                     std::uint64_t max_entry_bytes = kMaxNativeEntryBytes);

}  // namespace orv::core::version
