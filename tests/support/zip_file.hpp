#pragma once
// Zip archives made in memory for tests, with stored or deflated entries.

#include <string>
#include <utility>
#include <vector>

namespace orv::test {

struct ZipEntry {
  std::string name;
  std::string data;
  bool directory = false;
};

enum class ZipMethod { store, deflate };

std::string make_zip(const std::vector<ZipEntry>& entries, ZipMethod method = ZipMethod::deflate);

}  // namespace orv::test
