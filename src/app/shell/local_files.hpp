#pragma once
// The local-file scheme: the page shows instance icons and screenshots under
// "asset://localhost/<percent-encoded absolute path>" (convertFileSrc). Only files inside
// the data directory are served, judged by real paths, so neither "..", nor a link inside
// the folder, nor a link swapped in while the file is opened leads out of it.

#include <filesystem>
#include <optional>
#include <string_view>

namespace orv::app::shell {

inline constexpr std::string_view local_file_scheme = "asset";

// The absolute path named by the scheme's request path ("/%2Fhome%2Fu%2Fa.png"), or
// nothing when it names no absolute path.
std::optional<std::filesystem::path> local_file_path(std::string_view request_path);

// The real path of the regular file the request names, when it lies inside the real
// path of `data_dir`; nothing otherwise (missing, a folder, or outside).
std::optional<std::filesystem::path> resolve_local_file(const std::filesystem::path& data_dir,
                                                        std::string_view request_path);

// True when `path` is `dir` or lies below it, compared part by part (both real paths).
bool lies_inside(const std::filesystem::path& dir, const std::filesystem::path& path);

}  // namespace orv::app::shell
