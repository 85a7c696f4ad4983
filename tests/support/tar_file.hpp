#pragma once
// Gzip-compressed tar archives made in memory for tests: files with their modes,
// folders, symbolic links and hard links.

#include <string>
#include <vector>

namespace orv::test {

struct TarEntry {
  enum class Kind { file, folder, symlink, hardlink };
  std::string name;
  std::string data;  // files only
  Kind kind = Kind::file;
  std::string link;  // the target of a symlink or hard link
  unsigned mode = 0644;
};

TarEntry tar_file(std::string name, std::string data, unsigned mode = 0644);
TarEntry tar_folder(std::string name);
TarEntry tar_symlink(std::string name, std::string target);
TarEntry tar_hardlink(std::string name, std::string target);

std::string make_tar_gz(const std::vector<TarEntry>& entries);

}  // namespace orv::test
