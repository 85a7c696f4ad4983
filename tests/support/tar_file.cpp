/*
 * Turns a list of entries into a .tar.gz held in a string, using libarchive's writer on a memory
 * buffer. The tar_* helpers only fill in a TarEntry with a usual mode for its kind, and
 * make_tar_gz writes them in the order given, names unchecked. A libarchive failure while opening,
 * writing or closing is thrown as runtime_error.
 */
#include "support/tar_file.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <locale.h>

#include <stdexcept>

namespace orv::test {

TarEntry tar_file(std::string name, std::string data, unsigned mode) {
  return {std::move(name), std::move(data), TarEntry::Kind::file, {}, mode};
}
TarEntry tar_folder(std::string name) { return {std::move(name), {}, TarEntry::Kind::folder, {}, 0755}; }
TarEntry tar_symlink(std::string name, std::string target) {
  return {std::move(name), {}, TarEntry::Kind::symlink, std::move(target), 0777};
}
TarEntry tar_hardlink(std::string name, std::string target) {
  return {std::move(name), {}, TarEntry::Kind::hardlink, std::move(target), 0644};
}

std::string make_tar_gz(const std::vector<TarEntry>& entries) {
  // The writer turns names into the thread's character set: UTF-8 while it writes.
  struct Utf8 {
    locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    locale_t old = utf8 ? ::uselocale(utf8) : nullptr;
    // The old locale is put back before the new one is freed, since a locale still in use must not
    // be freed. When newlocale failed, the thread's locale was never changed.
    ~Utf8() {
      if (!utf8) return;
      ::uselocale(old);
      ::freelocale(utf8);
    }
  } utf8;
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_add_filter_gzip(a);
  std::size_t cap = 64 * 1024;
  // The memory writer cannot grow its buffer, so room is reserved up front: 64 KiB, plus each
  // entry's strings and 2048 bytes for headers and padding. One 10-byte file named "a" gives 65536
  // + 1 + 10 + 2048 = 67595.
  for (const auto& e : entries) cap += e.name.size() + e.link.size() + e.data.size() + 2048;
  std::string out(cap, '\0');
  std::size_t used = 0;
  if (archive_write_open_memory(a, out.data(), out.size(), &used) != ARCHIVE_OK)
    throw std::runtime_error(archive_error_string(a));
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname_utf8(entry, e.name.c_str());
    archive_entry_set_perm(entry, e.mode);
    archive_entry_set_mtime(entry, 1700000000, 0);
    switch (e.kind) {
      case TarEntry::Kind::file:
        archive_entry_set_filetype(entry, AE_IFREG);
        // The tar header carries the size and goes out before the data, so it has to be set here.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
        break;
      case TarEntry::Kind::folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case TarEntry::Kind::symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink_utf8(entry, e.link.c_str());
        break;
      case TarEntry::Kind::hardlink:
        // A hard link is a regular-file entry with a link target; it gets no size and no data.
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink_utf8(entry, e.link.c_str());
        break;
    }
    if (archive_write_header(a, entry) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
    if (e.kind == TarEntry::Kind::file && !e.data.empty() &&
        archive_write_data(a, e.data.data(), e.data.size()) != static_cast<la_ssize_t>(e.data.size()))
      throw std::runtime_error(archive_error_string(a));
    archive_entry_free(entry);
  }
  // Closing flushes the compressor's last bytes into the buffer, so `used` is final only after it.
  if (archive_write_close(a) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
  archive_write_free(a);
  out.resize(used);
  return out;
}

}  // namespace orv::test
