#pragma once
// Stand-ins of the mod loaders for tests and benchmarks, compiled with the machine's JDK:
//   - the tiny loader (tests/data/launch/TinyLoader.java), a main class in a library jar
//     of its own that leaves tiny-loader.txt in its working directory and starts the
//     tiny game;
//   - the fake installer (tests/data/loaders/FakeInstaller.java), a runnable jar that
//     checks how it was started and then does what its plan says.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace orv::test {

class TestHttpServer;

inline constexpr const char* kTinyLoaderMainClass = "TinyLoader";
inline constexpr const char* kTinyLoaderLibrary = "orvikan.test:tiny-loader:1";
inline constexpr const char* kTinyLoaderPath = "orvikan/test/tiny-loader/1/tiny-loader-1.jar";

// The tiny loader's jar, compiled once per process.
const std::string& tiny_loader_jar();

struct FakeInstallerPlan {
  int exit_code = 0;
  std::vector<std::string> stdout_lines = {};
  std::vector<std::string> stderr_lines = {};  // printed after stderr_bytes
  std::size_t stderr_bytes = 0;                // in lines of 100 bytes
  int sleep_ms = 0;
  std::map<std::string, std::string> files = {};  // path below the data directory -> bytes
};

// A runnable installer jar for `plan`; every run also appends a line to
// <data dir>/installer-runs.txt.
std::string fake_installer_jar(const FakeInstallerPlan& plan);

// What a modern installer leaves for the loader version `id` of `game`:
// versions/<id>/<id>.json inheriting from `game`, with the tiny loader's main class and
// its jar as the one library (downloadable from `maven`, a base ending in "/"), and that
// jar in libraries.
std::map<std::string, std::string> installed_loader_files(const std::string& id, const std::string& game,
                                                          const std::string& maven);

// A Fabric or Quilt launch profile `id` for `game` with the tiny loader as its main
// class and library (from `maven`, ending in "/").
nlohmann::json tiny_loader_profile(const std::string& id, const std::string& game, const std::string& maven);

// Serves `bytes` at `path` and their SHA-1 at "<path>.sha1", as a Maven repository does.
void serve_maven_file(TestHttpServer& server, const std::string& path, const std::string& bytes);

}  // namespace orv::test
