#pragma once
// A zip archive's central directory read by hand, and a copy of some of its entries into
// a new archive without decompressing them: each kept entry's local header, compressed
// bytes and data descriptor are copied as they are, and its central directory record
// too, with only its position changed. libarchive can only write entries it compresses
// again, so this is done here.
//
//   RawZip zip(path);                        // reads the end record and the directory
//   for (const RawZipEntry& e : zip.entries()) ...
//   zip.copy_to(dest, keep, on_entry);       // the kept entries, in archive order
//
// Failures throw orv::Error: the operating system's text when a file cannot be opened,
// read or written, "invalid Zip archive: <reason>" for a damaged archive.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orv::core::archive {

struct RawZipEntry {
  std::string name;             // the name bytes as stored
  std::uint64_t offset = 0;     // of the local header
  std::uint64_t span = 0;       // bytes from the local header to the next entry's start
  std::size_t record_at = 0;    // of its central directory record in the stored directory
  std::size_t record_size = 0;
  bool offset_in_zip64 = false;  // the position lives in the record's zip64 extra field
  std::size_t zip64_offset_at = 0;  // within the record, when offset_in_zip64
};

class RawZip {
 public:
  explicit RawZip(const std::filesystem::path& path);
  ~RawZip();
  RawZip(const RawZip&) = delete;
  RawZip& operator=(const RawZip&) = delete;

  // In central directory order.
  const std::vector<RawZipEntry>& entries() const { return entries_; }

  // Checks the local header of entry `i` (once; copy_to checks those not checked yet).
  void check_entry(std::size_t i) const;

  // Writes a new archive at `dest` (which must not exist; made with `mode`) holding the
  // entries whose `keep` flag is set, in order; `on_copy` runs before each kept entry.
  // The file is complete and closed when this returns, not flushed to disk: rename it
  // over the input. On failure it may be left behind.
  void copy_to(const std::filesystem::path& dest, const std::vector<bool>& keep, std::filesystem::perms mode,
               const std::function<void()>& on_copy) const;

  // Closes the archive on a thread of its own (or here, when no thread can start): when
  // the file has been replaced, its last close frees all its blocks and cached pages,
  // which takes a while for a large one. Nothing can be read afterwards.
  void close_in_background();

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::string directory_;  // the stored central directory
  std::string comment_;
  bool zip64_ = false;
  std::vector<RawZipEntry> entries_;
  mutable std::vector<bool> checked_;
};

}  // namespace orv::core::archive
