#pragma once
// Unpacking a downloaded runtime archive (a tar.gz, or a zip on Windows) into the java
// folder.

#include "platform/os_info.hpp"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace orv::core::java {

// The most bytes the files of one runtime may take; a JRE takes about 150 MB.
inline constexpr std::uint64_t max_runtime_bytes = 2ull << 30;

inline constexpr std::string_view java_not_found_text = "Java binary not found after extraction";

// Unpacks `archive` into a new hidden folder inside `java_dir`, then renames the runtime
// (the folder that holds bin/java: the top or its one folder) to java_dir/<name>,
// replacing a runtime of that name, and answers its java program. Blocking.
//
// Every entry stays inside the runtime: paths are checked, folders opened without
// following links, and files keep their permission bits (without set-id bits). Links
// are made after every file and kept only where they resolve inside the runtime; hard
// links become copies of files unpacked before. Nothing is left behind on failure.
// Throws orv::Error: the archive reader's or file system's text, "archive entry leaves
// the runtime folder: <name>", "runtime archive unpacks to more than N bytes", or
// java_not_found_text.
std::filesystem::path unpack_java_runtime(const std::filesystem::path& archive, const std::filesystem::path& java_dir,
                                          std::string_view name, const platform::OsInfo& os,
                                          std::uint64_t max_bytes = max_runtime_bytes);

}  // namespace orv::core::java
