#include "support/zip_file.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace orv::test {

std::string make_zip(const std::vector<ZipEntry>& entries, ZipMethod method) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_set_options(a, method == ZipMethod::store ? "zip:compression=store" : "zip:compression=deflate");
  // Large enough for every archive a test builds; libarchive reports the size used.
  std::size_t cap = 64 * 1024;
  for (const auto& e : entries) cap += e.name.size() * 3 + e.data.size() + 512;
  std::string out(cap, '\0');
  std::size_t used = 0;
  if (archive_write_open_memory(a, out.data(), out.size(), &used) != ARCHIVE_OK)
    throw std::runtime_error(archive_error_string(a));
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname_utf8(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.directory ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, e.directory ? 0755 : 0644);
    archive_entry_set_size(entry, e.directory ? 0 : static_cast<la_int64_t>(e.data.size()));
    archive_entry_set_mtime(entry, 1700000000, 0);
    if (archive_write_header(a, entry) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
    if (!e.directory && !e.data.empty() &&
        archive_write_data(a, e.data.data(), e.data.size()) != static_cast<la_ssize_t>(e.data.size()))
      throw std::runtime_error(archive_error_string(a));
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

}  // namespace orv::test
