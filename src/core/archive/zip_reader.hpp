#pragma once
// Reading zip archives from disk (packs, instance archives, server packs) through
// libarchive's seekable reader, with the failure texts the player reads:
//
//   "invalid Zip archive: <reason>"       no zip, or a damaged directory or entry header
//   "unsupported Zip archive: <reason>"   an entry this reader cannot open; for an
//                                         encrypted one "Password required to decrypt file"
//   "specified file not found in archive" find() or read_entry() without that entry
//   "Invalid checksum"                    an entry's data does not match its CRC-32
// A file that cannot be opened gives the operating system's text. Any other failure of
// an entry's data is the archive reader's own text.
//
// The reader walks forward only, one entry at a time:
//
//   ZipReader zip(path);
//   while (auto entry = zip.next()) {        // the next entry's header
//     if (wanted(*entry)) zip.read([&](std::string_view block) { ... });
//     else zip.check_readable();             // opens it without reading it all
//   }                                        // unread data is skipped
//
// Reading an entry opens it: an encrypted entry fails there, not in next().
//
// A second walk needs a second reader; entry positions are the same in every walk.

#include "core/archive/libarchive.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orv::core::archive {

inline constexpr std::string_view entry_not_found = "specified file not found in archive";

struct ZipEntry {
  std::size_t index = 0;   // position in the walk, from 0
  std::string name;        // as the archive reader gives it, '/' between folders
  bool directory = false;  // the name ends in '/' or '\'
  bool link = false;       // a symbolic or hard link; its data is not a file's
  std::uint64_t size = 0;  // uncompressed size the archive states
  bool encrypted = false;
};

class ZipReader {
 public:
  explicit ZipReader(const std::filesystem::path& path);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // The next entry; nothing after the last.
  std::optional<ZipEntry> next();
  // Walks on to the entry named exactly `name`; nothing when the walk ends first.
  std::optional<ZipEntry> find(std::string_view name);

  // The data of the entry next() or find() gave last, once: in blocks, to its end, with
  // its checksum checked there. Fails when the entry gives more than `max_bytes`
  // ("<name> is larger than N bytes").
  void read(const std::function<void(std::string_view)>& sink,
            std::uint64_t max_bytes = UINT64_MAX);
  std::string read_all(std::uint64_t max_bytes);
  // Instead of read: opens the entry and reads its first block only, so an entry
  // compressed in a way this reader cannot undo fails here without being read whole.
  void check_readable();

 private:
  // One block of the open entry's data, 0 at its end; failures mapped to their texts.
  std::size_t read_block(char* buf, std::size_t size);

  ReadHandle archive_;
  int fd_ = -1;
  bool ended_ = false;  // after the last entry, or an archive without any
  std::size_t next_index_ = 0;
  std::optional<ZipEntry> current_;
};

// The whole entry named `name` of the archive at `path`.
std::string read_entry(const std::filesystem::path& path, std::string_view name, std::uint64_t max_bytes);

}  // namespace orv::core::archive
