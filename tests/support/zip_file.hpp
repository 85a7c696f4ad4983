#pragma once
// Zip archives made in memory for tests, with stored or deflated entries.
// An entry marked `encrypted` carries the encryption flag in both of its headers while its
// data stays plain: a reader must refuse it before it gets as far as the data.
// An entry with a `link` target is a symbolic link, as a Unix zip stores one.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orv::test {

struct ZipEntry {
  std::string name;
  std::string data;
  bool directory = false;
  bool encrypted = false;
  std::string link = {};
};

enum class ZipMethod { store, deflate };

std::string make_zip(const std::vector<ZipEntry>& entries, ZipMethod method = ZipMethod::deflate);

// Sets the compression method number of entry `name` in both of its headers; its data
// stays as it is.
void set_zip_method(std::string& zip, const std::string& name, std::uint16_t method);

// Sets the uncompressed size that entry `name` states in both of its headers; its data
// stays as it is.
void set_zip_size(std::string& zip, const std::string& name, std::uint32_t size);

}  // namespace orv::test
