/*
 * Walks a zip archive from front to back through libarchive, giving out each entry's header and
 * then, on request, its data. The constructor leaves either an opened reader or, for an archive
 * without entries, a walk that has already ended. next() sets `current_`, and a completed read()
 * or check_readable() clears it, so data can be read only after next() or find() has returned an
 * entry. Data passes through read_block(), which also gives libarchive's errors their final
 * wording.
 */
#include "core/archive/zip_reader.hpp"

#include "base/error.hpp"
#include "base/os_error.hpp"
#include "platform/utf8_ctype.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace orv::core::archive {

namespace {

constexpr std::size_t block_size = 64 * 1024;

Error invalid(::archive* a) { return Error("invalid Zip archive: " + error_text(a)); }

// libarchive's seekable reader does not open an archive without entries (only the end
// record), so that case is told apart here: an end record stating no entries.
bool is_empty_zip(int fd) {
  struct stat st {};
  // Any failure here answers no, so the constructor goes on to report libarchive's own error.
  if (::fstat(fd, &st) != 0 || st.st_size < 22) return false;
  const auto size = static_cast<std::size_t>(st.st_size);
  const std::size_t tail = std::min<std::size_t>(size, 22 + 0xffff);
  std::vector<unsigned char> buf(tail);
  if (::pread(fd, buf.data(), tail, static_cast<off_t>(size - tail)) != static_cast<ssize_t>(tail)) return false;
  auto u16 = [&](std::size_t at) { return static_cast<unsigned>(buf[at] | (buf[at + 1] << 8)); };
  // Goes backwards from the last place where a 22-byte record fits, down to and including position
  // 0.
  for (std::size_t p = tail - 22 + 1; p-- > 0;) {
    if (buf[p] != 'P' || buf[p + 1] != 'K' || buf[p + 2] != 5 || buf[p + 3] != 6) continue;
    if (p + 22 + u16(p + 20) != tail) continue;  // the comment must end the file
    return u16(p + 8) == 0 && u16(p + 10) == 0;
  }
  return false;
}

}  // namespace

ZipReader::ZipReader(const std::filesystem::path& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw Error(os_error_text(errno));
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    throw Error(os_error_text(EISDIR));
  }
  archive_.reset(archive_read_new());
  if (!archive_) {
    ::close(fd_);
    throw Error(os_error_text(ENOMEM));
  }
  archive_read_support_format_zip_seekable(archive_.get());
  platform::ScopedUtf8Ctype utf8;
  if (archive_read_open_fd(archive_.get(), fd_, block_size) != ARCHIVE_OK) {
    if (is_empty_zip(fd_)) {
      // next() stops at this flag and so never asks the unopened reader for a header. The reader
      // and the descriptor are left to the destructor.
      ended_ = true;
      return;
    }
    // The error text belongs to the reader, so it is copied into the exception before the reader
    // is freed. Both resources are released by hand because the destructor does not run when a
    // constructor throws.
    Error e = invalid(archive_.get());
    archive_.reset();
    ::close(fd_);
    throw e;
  }
}

ZipReader::~ZipReader() {
  // The reader goes first, as it works on the descriptor. libarchive does not close a descriptor
  // it was given through archive_read_open_fd.
  archive_.reset();
  if (fd_ >= 0) ::close(fd_);
}

std::optional<ZipEntry> ZipReader::next() {
  // Cleared before anything else, so that the end of the walk or a failure leaves no entry open.
  current_.reset();
  if (ended_) return std::nullopt;
  platform::ScopedUtf8Ctype utf8;
  archive_entry* entry = nullptr;
  int r = archive_read_next_header(archive_.get(), &entry);
  if (r == ARCHIVE_EOF) {
    ended_ = true;
    return std::nullopt;
  }
  // A warning with an entry (a name in an unexpected character set) still gives it.
  if (r < ARCHIVE_WARN || !entry) throw invalid(archive_.get());
  const char* name = archive_entry_pathname_utf8(entry);
  if (!name) name = archive_entry_pathname(entry);
  ZipEntry out;
  out.index = next_index_++;
  out.name = name ? name : "";
  out.directory = !out.name.empty() && (out.name.back() == '/' || out.name.back() == '\\');
  out.link = archive_entry_filetype(entry) == AE_IFLNK || archive_entry_hardlink(entry) != nullptr;
  // A size that is not stated stays 0 and a negative one becomes 0 instead of wrapping to a huge
  // number, so 0 does not prove that the entry is empty.
  if (archive_entry_size_is_set(entry)) out.size = static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(entry)));
  out.encrypted = archive_entry_is_encrypted(entry) != 0;
  current_ = out;
  return out;
}

// Of several entries with the same name, the next one in the walk is returned. Entries already
// passed are not found again.
std::optional<ZipEntry> ZipReader::find(std::string_view name) {
  while (auto entry = next()) {
    if (entry->name == name) return entry;
  }
  return std::nullopt;
}

// Needs an open entry: `current_` is used without a test, which read() and check_readable() make
// first.
std::size_t ZipReader::read_block(char* buf, std::size_t size) {
  if (current_->encrypted) throw Error("unsupported Zip archive: Password required to decrypt file");
  la_ssize_t n = archive_read_data(archive_.get(), buf, size);
  if (n >= 0) return static_cast<std::size_t>(n);
  std::string text = error_text(archive_.get());
  // The kinds of failure are told apart by the start of libarchive's message, so these prefixes
  // must match its wording.
  if (text.starts_with("ZIP bad CRC")) throw Error("Invalid checksum");
  if (text.starts_with("Unsupported ZIP compression method")) throw Error("unsupported Zip archive: " + text);
  throw Error(text);
}

void ZipReader::read(const std::function<void(std::string_view)>& sink, std::uint64_t max_bytes) {
  if (!current_) throw std::logic_error("ZipReader::read without an open entry");
  std::array<char, block_size> buf;
  std::uint64_t total = 0;
  while (std::size_t n = read_block(buf.data(), buf.size())) {
    total += n;
    // Checked before the sink sees the block: with a limit of 100000 and two blocks of 65536, the
    // first is passed on and the second throws at 131072. Exactly `max_bytes` is still accepted.
    if (total > max_bytes) throw Error(fmt::format("{} is larger than {} bytes", current_->name, max_bytes));
    sink(std::string_view(buf.data(), n));
  }
  current_.reset();
}

std::string ZipReader::read_all(std::uint64_t max_bytes) {
  std::string out;
  // The stated size is outside input: it sizes the buffer only up to a point.
  if (current_) out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>({current_->size, max_bytes, 1 << 20})));
  // Without an open entry the reserve is skipped and read() throws.
  read([&](std::string_view block) { out += block; }, max_bytes);
  return out;
}

void ZipReader::check_readable() {
  if (!current_) throw std::logic_error("ZipReader::check_readable without an open entry");
  std::array<char, 4096> buf;
  read_block(buf.data(), buf.size());
  // The entry counts as used up, so a read() after this throws until next() gives another one.
  current_.reset();
}

std::string read_entry(const std::filesystem::path& path, std::string_view name, std::uint64_t max_bytes) {
  ZipReader zip(path);
  if (!zip.find(name)) throw Error(std::string(entry_not_found));
  return zip.read_all(max_bytes);
}

}  // namespace orv::core::archive
