#pragma once
// Java sources of tests/data compiled with the machine's JDK (system_jdk), for the
// stand-in programs of the launch and loader tests.

#include "support/zip_file.hpp"

#include <string>
#include <vector>

namespace orv::test {

// Compiles `sources` (paths below tests/data) together and answers the class files whose
// names start with one of `keep`, as jar entries at the archive's root. Throws when there
// is no JDK or the compiler fails.
std::vector<ZipEntry> compile_java(const std::vector<std::string>& sources, const std::vector<std::string>& keep);

// A jar entry naming the main class of a runnable jar.
ZipEntry jar_manifest(const std::string& main_class);

}  // namespace orv::test
