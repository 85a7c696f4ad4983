#pragma once
// The stand-in game of the launch tests and benchmark: tests/data/launch/TinyGame.java,
// compiled with the machine's JDK (system_jdk) into a jar whose main class is "TinyGame".
// It takes its options as extra game arguments (see the source).

#include <string>

namespace orv::test {

inline constexpr const char* kTinyGameMainClass = "TinyGame";

// The jar's bytes, compiled once per process; throws when there is no JDK or the
// compiler fails.
const std::string& tiny_game_jar();

}  // namespace orv::test
