#pragma once
// A stand-in xdg-open on PATH, for the commands that show a folder: it appends its pid
// and arguments to a record file. PATH is restored when it goes.

#include "support/temp_dir.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace orv::test {

class FakeFileManager {
 public:
  explicit FakeFileManager(bool present = true)
      : saved_path_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    if (present) {
      // One write per start, so two starts at once do not interleave their lines.
      dir_.write("bin/xdg-open",
                 "#!/bin/sh\n"
                 "r=\"pid $$\"\n"
                 "for a in \"$@\"; do r=\"$r\narg $a\"; done\n"
                 "printf '%s\\n' \"$r\" >> \"" +
                     (dir_ / "record").string() + "\"\n");
      std::filesystem::permissions(dir_ / "bin/xdg-open", std::filesystem::perms(0755));
    } else {
      std::filesystem::create_directories(dir_ / "bin");
    }
    setenv("PATH", (dir_ / "bin").c_str(), 1);
  }
  ~FakeFileManager() { setenv("PATH", saved_path_.c_str(), 1); }

  // The record's lines once `starts` programs have written theirs.
  std::vector<std::string> wait_for_lines(std::size_t starts) const {
    for (int i = 0; i < 5000; ++i) {
      auto lines = read_lines();
      std::size_t pids = 0;
      for (const auto& l : lines) pids += l.rfind("pid ", 0) == 0;
      if (pids >= starts && lines.size() >= 2 * starts) return lines;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return read_lines();
  }

 private:
  std::vector<std::string> read_lines() const {
    std::ifstream in(dir_ / "record");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  TempDir dir_{"orvikan-xdg"};
  std::string saved_path_;
};

}  // namespace orv::test
