#pragma once
// The Java runtimes kept in the data directory's "java" folder: one folder per runtime,
// <data dir>/java/<name>/, holding bin/java (also one folder further down, or under
// Contents/Home). Folders whose names begin with "." (unpacking in progress) are not
// runtimes.

#include "core/java/probe.hpp"
#include "core/runtime/task.hpp"
#include "platform/os_info.hpp"
#include "records/java.hpp"

#include <filesystem>
#include <optional>
#include <vector>

namespace orv::core::java {

std::filesystem::path java_dir(const std::filesystem::path& data_dir);

// The java program of each runtime folder in `java_dir`, by folder name; an absent
// folder gives none. Blocking.
std::vector<std::filesystem::path> find_java_programs(const std::filesystem::path& java_dir,
                                                      const platform::OsInfo& os);

// The runtime folder's java program, if it has one where find_java_programs looks.
std::optional<std::filesystem::path> runtime_program(const std::filesystem::path& runtime_dir,
                                                     const platform::OsInfo& os);

// Every runtime of the java folder that answers "-version" in time, by folder name; an
// absent folder gives an empty list, never an error. Runtimes that do not answer are
// left out and logged.
runtime::Task<std::vector<records::JavaInstall>> scan_java_installs(
    std::filesystem::path data_dir, platform::OsInfo os = platform::current_os(),
    std::chrono::milliseconds timeout = default_probe_timeout);

// The runtime with the highest major version; among equal majors the last in the list.
// Nothing for an empty list.
std::optional<records::JavaInstall> newest_java_install(const std::vector<records::JavaInstall>& installs);

}  // namespace orv::core::java
