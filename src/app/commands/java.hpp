#pragma once
// Commands of Java runtimes.

#include "app/commands/common.hpp"
#include "records/download.hpp"

namespace orv::app::commands {

Task<void> detect_java_installs(const AppState& state);
Task<void> download_java_version(const AppState& state, std::uint32_t major,
                                 Channel<records::DownloadProgress> channel);

}  // namespace orv::app::commands
