#pragma once
// What a version needs from the libraries folder on one platform: the files to fetch
// and the native archives to unpack.

#include "records/download.hpp"
#include "core/version/version_json.hpp"
#include "platform/os_info.hpp"

#include <filesystem>
#include <vector>

namespace orv::core::version {

// The client jar: downloads.client into <versions_dir>/<id>/<id>.jar (id checked).
DownloadTask client_task(const VersionJson& version, const std::filesystem::path& versions_dir);

// In library order, for each library the rules allow that has downloads: its artifact
// (when its url is not empty) and then its native archive (the natives classifier's
// entry in classifiers, when its url is not empty), each into <libraries_dir>/<path>.
// Every path is checked; a bad one throws an error naming it.
std::vector<DownloadTask> library_tasks(const VersionJson& version, const platform::OsInfo& os,
                                        const std::filesystem::path& libraries_dir);

// In library order, the native archives to unpack: <libraries_dir>/<path> of the
// natives classifier's entry of each allowed library (whatever its url). Files that
// are not on disk are the caller's to skip.
std::vector<std::filesystem::path> native_archives(const VersionJson& version, const platform::OsInfo& os,
                                                   const std::filesystem::path& libraries_dir);

}  // namespace orv::core::version
