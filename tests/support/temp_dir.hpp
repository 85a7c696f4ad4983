#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes away.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace orv::test {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "orvikan-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

  // Writes a file below the folder (creating parents) and returns its path.
  std::filesystem::path write(const std::filesystem::path& rel, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

// A test fixture with an empty data directory of its own.
class DataDirTest : public ::testing::Test {
 protected:
  TempDir dir_{"orvikan-data"};
  const std::filesystem::path& data_dir() const { return dir_.path(); }
};

// Reads a file from the repository's tests/data folder.
std::string test_data(const std::filesystem::path& rel);
std::filesystem::path test_data_path(const std::filesystem::path& rel);

}  // namespace orv::test
