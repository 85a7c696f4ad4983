/*
 * Gives tests a scratch folder that lives as long as its TempDir, and reads the fixed files that
 * tests compare with. The constructor makes the folder, write fills it, and the destructor clears
 * it away. Setup failures throw, while cleanup errors go into an error_code, because a destructor
 * must not throw.
 */
#include "support/temp_dir.hpp"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orv::test {

TempDir::TempDir(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the six X's in place, so the template must be a writable buffer, and
  // afterwards it holds the real name.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // is_directory follows links, so links are excluded, or the permissions of a folder outside
    // this one would change. A folder is made accessible before the next increment descends into
    // it.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::filesystem::path& rel, const std::string& content) const {
  auto p = path_ / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + p.string());
  return p;
}

std::filesystem::path test_data_path(const std::filesystem::path& rel) {
#ifdef ORVIKAN_TEST_DATA
  return std::filesystem::path(ORVIKAN_TEST_DATA) / rel;
#else
  return std::filesystem::path("tests/data") / rel;
#endif
}

std::string test_data(const std::filesystem::path& rel) {
  auto p = test_data_path(rel);
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("missing test data " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return std::move(s).str();
}

}  // namespace orv::test
