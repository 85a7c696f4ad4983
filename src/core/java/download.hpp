#pragma once
// Downloading a Java runtime from Adoptium into the java folder.
//
//   std::string java = co_await java::download_java_version(data_dir, 21, services, sender, *state.java_downloads);

#include "core/download/progress.hpp"
#include "core/runtime/keyed_locks.hpp"
#include "core/runtime/task.hpp"
#include "core/version/install.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace orv::core::java {

// One download per major version at a time, across the process; a second one of the same
// major waits for the first and then finds its runtime in place.
using JavaDownloadLocks = runtime::KeyedLocks<std::uint32_t>;

// Asks Adoptium for the JRE of `major` for services.os (8: the pinned build), and
// answers the java program of <data dir>/java/<release>-jre/, kept when a runtime of that
// major already answers there, else downloaded through download_all (the answer's
// SHA-256 checked; progress on `progress`, let go when the download ends) into
// <data dir>/tmp and unpacked (unpack_java_runtime); the archive is removed afterwards.
// Errors: "Adoptium download failed: <cause>" for the answer and the download,
// "spawn_blocking: <cause>" for unpacking, and "Java binary not found after extraction".
runtime::Task<std::string> download_java_version(std::filesystem::path data_dir, std::uint32_t major,
                                                 version::InstallServices services, download::ProgressSender progress,
                                                 JavaDownloadLocks& locks);

}  // namespace orv::core::java
