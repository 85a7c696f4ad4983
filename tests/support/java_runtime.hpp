#pragma once
// Java runtimes for tests: the machine's own JDK, and stand-in "java" programs (shell
// scripts) that answer "-version" as a runtime would.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace orv::test {

// The home of a JDK on this machine (with bin/java and bin/javac): JAVA_HOME when it is
// one, else the first under /usr/lib/jvm, a Java 17 first. Nothing when there is none.
std::optional<std::filesystem::path> system_jdk();

// What "java -version" of an OpenJDK build prints: "openjdk version "<version>" ...",
// then the runtime and virtual machine lines naming `build`.
std::string java_version_text(const std::string& version, const std::string& build = "Temurin-17.0.9+9");

// Writes <home>/bin/java, a shell script that prints `stderr_text` on standard error and
// exits with `exit_code`; answers its path.
std::filesystem::path write_fake_java(const std::filesystem::path& home, const std::string& stderr_text,
                                      int exit_code = 0);

// Writes an executable shell script with `body` after its "#!/bin/sh" line.
std::filesystem::path write_script(const std::filesystem::path& path, const std::string& body);

}  // namespace orv::test
