#pragma once
// Commands of Java runtimes.

#include "app/commands/common.hpp"
#include "records/download.hpp"
#include "records/java.hpp"

namespace orv::app::commands {

// The runtimes of the data directory's java folder that answer "-version".
Task<std::vector<records::JavaInstall>> detect_java_installs(const AppState& state);
// Downloads the Adoptium JRE of `major` into the java folder, with the archive's progress
// on the channel, and answers the path of its java program.
Task<std::string> download_java_version(const AppState& state, std::uint32_t major,
                                        Channel<records::DownloadProgress> channel);

}  // namespace orv::app::commands
