/*
 * Writes an archive into a memory buffer with libarchive, then edits chosen header fields in
 * place. The encryption flag, method and size edits share one walk of the central directory, which
 * finds an entry by name and passes the offsets of its two headers to a callback. Edits overwrite
 * fixed-width fields, so the archive keeps its length and its stored offsets stay valid.
 */
#include "support/zip_file.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <stdexcept>

namespace orv::test {

namespace {

// Reads a little-endian number of at most 4 bytes, highest byte first: bytes 34 12 give 0x12, then
// 0x1234. The caller keeps the range inside z.
std::uint32_t le(const std::string& z, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(z[at + i]);
  return v;
}

// Calls patch(central, local) with the offsets of entry `name`'s central directory record
// and local header.
template <class Patch>
void patch_headers(std::string& z, const std::string& name, Patch patch) {
  // Searches from the back because the end record follows the entries, whose data may hold the
  // same four bytes.
  std::size_t end = z.rfind(std::string("PK\5\6", 4));
  if (end == std::string::npos) throw std::runtime_error("no end record");
  std::size_t at = le(z, end + 16, 4);
  for (std::uint32_t i = 0, n = le(z, end + 10, 2); i < n; ++i) {
    std::size_t name_len = le(z, at + 28, 2);
    // A record is 46 fixed bytes, then name, extra field and comment: lengths 5, 24 and 0 put the
    // next one 75 bytes on.
    std::size_t next = at + 46 + name_len + le(z, at + 30, 2) + le(z, at + 32, 2);
    // The first record with exactly this name wins; later duplicates are not reached.
    if (z.compare(at + 46, name_len, name) == 0) {
      patch(at, le(z, at + 42, 4));
      return;
    }
    at = next;
  }
  throw std::runtime_error("no entry " + name);
}

}  // namespace

std::string make_zip(const std::vector<ZipEntry>& entries, ZipMethod method) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_set_options(a, method == ZipMethod::store ? "zip:compression=store,zip:hdrcharset=UTF-8"
                                                           : "zip:compression=deflate,zip:hdrcharset=UTF-8");
  // Large enough for every archive a test builds; libarchive reports the size used.
  std::size_t cap = 64 * 1024;
  for (const auto& e : entries) cap += e.name.size() * 3 + e.link.size() * 3 + e.data.size() + 512;
  std::string out(cap, '\0');
  std::size_t used = 0;
  if (archive_write_open_memory(a, out.data(), out.size(), &used) != ARCHIVE_OK)
    throw std::runtime_error(archive_error_string(a));
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname_utf8(entry, e.name.c_str());
    const bool has_data = !e.directory && e.link.empty();
    archive_entry_set_filetype(entry, e.directory ? AE_IFDIR : e.link.empty() ? AE_IFREG : AE_IFLNK);
    archive_entry_set_perm(entry, e.directory ? 0755 : 0644);
    if (!e.link.empty()) archive_entry_set_symlink_utf8(entry, e.link.c_str());
    archive_entry_set_size(entry, has_data ? static_cast<la_int64_t>(e.data.size()) : 0);
    archive_entry_set_mtime(entry, 1700000000, 0);
    if (archive_write_header(a, entry) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
    if (has_data && !e.data.empty() &&
        archive_write_data(a, e.data.data(), e.data.size()) != static_cast<la_ssize_t>(e.data.size()))
      throw std::runtime_error(archive_error_string(a));
    archive_entry_free(entry);
  }
  // Closing writes the central directory, so the size used is final only after it and the trim
  // must wait until then.
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  for (const auto& e : entries) {
    if (!e.encrypted) continue;
    // Bit 0 of the general-purpose flags.
    patch_headers(out, e.name, [&](std::size_t central, std::size_t local) {
      out[central + 8] = static_cast<char>(out[central + 8] | 1);
      out[local + 6] = static_cast<char>(out[local + 6] | 1);
    });
  }
  return out;
}

void set_zip_method(std::string& zip, const std::string& name, std::uint16_t method) {
  patch_headers(zip, name, [&](std::size_t central, std::size_t local) {
    // The field sits at different offsets in the two headers and is stored low byte first: 0x0102
    // becomes 02 01.
    for (std::size_t at : {central + 10, local + 8}) {
      zip[at] = static_cast<char>(method & 0xff);
      zip[at + 1] = static_cast<char>(method >> 8);
    }
  });
}

void set_zip_size(std::string& zip, const std::string& name, std::uint32_t size) {
  patch_headers(zip, name, [&](std::size_t central, std::size_t local) {
    // Only the uncompressed size changes, low byte first: 1000 (0x3E8) becomes E8 03 00 00.
    for (std::size_t at : {central + 24, local + 22}) {
      for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    }
  });
}

}  // namespace orv::test
