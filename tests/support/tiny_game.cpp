/*
 * Builds the jar under a once flag; a build that throws leaves it unset, so the next call retries.
 */
#include "support/tiny_game.hpp"

#include "support/java_build.hpp"
#include "support/zip_file.hpp"

#include <mutex>

namespace orv::test {

const std::string& tiny_game_jar() {
  static std::once_flag once;
  static std::string jar;
  std::call_once(once, [] { jar = make_zip(compile_java({"launch/TinyGame.java"}, {"TinyGame"})); });
  return jar;
}

}  // namespace orv::test
