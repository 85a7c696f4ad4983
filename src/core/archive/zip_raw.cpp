/*
 * Reads a zip archive's end record and central directory by hand, then copies chosen entries byte
 * for byte into a new archive. The constructor does the parsing: it finds the end record, follows
 * the zip64 one where needed, lists the entries and works out how many bytes each one spans.
 * copy_to() relies on those spans and on the stored directory, whose records it copies and patches
 * with the new positions. The input is read with pread at explicit offsets, so nothing depends on
 * its file position. During a copy a second thread starts the writeback of the output.
 */
#include "core/archive/zip_raw.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"
#include "base/os_error.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace orv::core::archive {

namespace {

namespace stdfs = std::filesystem;

constexpr std::uint32_t local_sig = 0x04034b50;
constexpr std::uint32_t central_sig = 0x02014b50;
constexpr std::uint32_t end_sig = 0x06054b50;
constexpr std::uint32_t end64_sig = 0x06064b50;
constexpr std::uint32_t locator_sig = 0x07064b50;
constexpr std::size_t central_size = 46;
constexpr std::size_t end_size = 22;

Error invalid(std::string_view reason) { return Error("invalid Zip archive: " + std::string(reason)); }
Error os_failure() { return Error(os_error_text(errno)); }

// Zip numbers are little-endian, so the loop starts at the last byte: 0x34 0x12 gives 0x12 first,
// then 0x1234. The cast keeps bytes from 0x80 up from being sign-extended over the higher bits.
// `n` is at most 8.
std::uint64_t le(const char* p, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

void put_le(std::string& out, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void set_le(char* p, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// pread may give fewer bytes than asked for, so this loops until all `n` are in and starts again
// after a signal. Running out of file counts as a damaged archive.
void read_at(int fd, char* buf, std::size_t n, std::uint64_t at) {
  while (n > 0) {
    const ssize_t got = ::pread(fd, buf, n, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw os_failure();
    if (got == 0) throw invalid("unexpected end of file");
    buf += got;
    n -= static_cast<std::size_t>(got);
    at += static_cast<std::uint64_t>(got);
  }
}

std::string read_string(int fd, std::size_t n, std::uint64_t at) {
  std::string s(n, '\0');
  read_at(fd, s.data(), n, at);
  return s;
}

constexpr std::size_t copy_buffer = std::size_t{1} << 20;
constexpr std::uint64_t flush_step = std::uint64_t{8} << 20;

// Starts the writeback of what has been written to `fd` while the copy goes on, so that
// the rename over the input (which makes ext4 write out the new file's data before the
// rename commits) finds little left to do. Only a hint: its failures are ignored, and
// without a thread the copy runs on alone.
class Writeback {
 public:
  // The thread starts in the body, once every member it uses is initialised. If it cannot start,
  // `thread_` stays unjoinable and stop() returns at once.
  explicit Writeback(int fd) : fd_(fd) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
    }
  }
  ~Writeback() { stop(); }
  Writeback(const Writeback&) = delete;
  Writeback& operator=(const Writeback&) = delete;

  // Bytes written so far.
  void written(std::uint64_t n) {
    // Lets one call through per 8 MiB: with steps of 1 MiB, the calls at 1 to 7 MiB return here,
    // the one at 8 MiB wakes the thread, and the next to do so is at 16 MiB.
    if (n < flushed_hint_ + flush_step) return;
    flushed_hint_ = n;
    {
      std::lock_guard lock(mu_);
      written_ = n;
    }
    wake_.notify_one();
  }

  void stop() {
    // RangeCopier::finish() calls this and the destructor calls it again, so a thread already
    // joined is passed over.
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  void run() {
    std::uint64_t flushed = 0;
    std::unique_lock lock(mu_);
    for (;;) {
      // The condition is tested before sleeping, so a notification sent while the thread was busy
      // below is not lost.
      wake_.wait(lock, [&] { return stopping_ || written_ > flushed; });
      if (stopping_) return;
      const std::uint64_t upto = written_;
      // Unlocked during the system call, so that written() does not wait for it. If `written_`
      // goes from 8 to 16 MiB meanwhile, the next round covers just the bytes from 8 to 16 MiB.
      lock.unlock();
      ::sync_file_range(fd_, static_cast<off_t>(flushed), static_cast<off_t>(upto - flushed), SYNC_FILE_RANGE_WRITE);
      flushed = upto;
      lock.lock();
    }
  }

  int fd_;
  std::uint64_t flushed_hint_ = 0;  // the copying thread's own
  std::mutex mu_;
  std::condition_variable wake_;
  std::uint64_t written_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

// Appends byte ranges of `in` to `out`, joining ranges that follow each other in `in`
// into one pass through a buffer of its own.
class RangeCopier {
 public:
  RangeCopier(int in, int out) : in_(in), out_(out), buf_(copy_buffer), writeback_(out) {}

  // Ranges are noted here and copied when a gap or a full buffer forces it: (0, 100) and (100, 50)
  // become one pending range of 150 bytes, while (0, 100) and (300, 50) copy the first 100 bytes
  // before starting again at 300. Less than a buffer may stay pending, so finish() has to end the
  // copy.
  void add(std::uint64_t at, std::uint64_t n) {
    if (pending_ > 0 && from_ + pending_ != at) flush();
    if (pending_ == 0) from_ = at;
    pending_ += n;
    while (pending_ >= buf_.size()) step(buf_.size());
  }

  void flush() {
    while (pending_ > 0) step(static_cast<std::size_t>(std::min<std::uint64_t>(pending_, buf_.size())));
  }

  // Waits for the writeback thread.
  void finish() {
    flush();
    writeback_.stop();
  }

 private:
  void step(std::size_t chunk) {
    read_at(in_, buf_.data(), chunk, from_);
    if (!orv::fs::write_fd(out_, std::string_view(buf_.data(), chunk))) throw os_failure();
    from_ += chunk;
    pending_ -= chunk;
    written_ += chunk;
    writeback_.written(written_);
  }

  int in_;
  int out_;
  std::vector<char> buf_;
  std::uint64_t from_ = 0;
  std::uint64_t pending_ = 0;
  std::uint64_t written_ = 0;
  Writeback writeback_;
};

}  // namespace

RawZip::RawZip(const stdfs::path& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw os_failure();
  // The destructor does not run for a constructor that throws, so the handler at the end closes
  // the descriptor.
  try {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw os_failure();
    if (!S_ISREG(st.st_mode)) throw Error(os_error_text(EISDIR));
    size_ = static_cast<std::uint64_t>(st.st_size);
    if (size_ < end_size) throw invalid("no end of central directory record");

    // The end record's 22 bytes are followed by a comment of at most 65535, so the record starts
    // within the last 65557 bytes.
    const std::uint64_t tail_len = std::min<std::uint64_t>(size_, end_size + 0xffff);
    const std::string tail = read_string(fd_, tail_len, size_ - tail_len);
    std::size_t end_at = std::string::npos;
    // Searches backwards from the last place where a whole record fits. The test comes before the
    // decrement, so position 0 is tried too: with a tail of 22 bytes `p` starts at 1 and the body
    // sees 0. A signature whose comment would run past the end of the file is passed over.
    for (std::size_t p = tail.size() - end_size + 1; p-- > 0;) {
      if (le(&tail[p], 4) == end_sig && p + end_size + le(&tail[p + 20], 2) <= tail.size()) {
        end_at = p;
        break;
      }
    }
    if (end_at == std::string::npos) throw invalid("no end of central directory record");
    const char* end = &tail[end_at];
    const std::uint64_t end_offset = size_ - tail_len + end_at;
    if (le(end + 4, 2) != 0 || le(end + 6, 2) != 0) throw invalid("archives on several disks are not supported");
    std::uint64_t count = le(end + 10, 2);
    std::uint64_t dir_size = le(end + 12, 4);
    std::uint64_t dir_offset = le(end + 16, 4);
    comment_ = tail.substr(end_at + end_size, le(end + 20, 2));

    // A full field means that the real value is in the zip64 record, which is found through the
    // 20-byte locator directly before the end record.
    if (count == 0xffff || dir_size == 0xffffffff || dir_offset == 0xffffffff) {
      if (end_offset < 20) throw invalid("no zip64 end of central directory locator");
      const std::string locator = read_string(fd_, 20, end_offset - 20);
      if (le(locator.data(), 4) != locator_sig) throw invalid("no zip64 end of central directory locator");
      const std::uint64_t end64_offset = le(locator.data() + 8, 8);
      // The values are unsigned, so the first test has to rule out a wrap below zero before the
      // second one subtracts. The record's 56 bytes must fit in front of the locator.
      if (end64_offset > end_offset - 20 || end_offset - 20 - end64_offset < 56)
        throw invalid("damaged zip64 end of central directory record");
      const std::string end64 = read_string(fd_, 56, end64_offset);
      if (le(end64.data(), 4) != end64_sig) throw invalid("damaged zip64 end of central directory record");
      count = le(end64.data() + 32, 8);
      dir_size = le(end64.data() + 40, 8);
      dir_offset = le(end64.data() + 48, 8);
      zip64_ = true;
      if (dir_offset > end64_offset || end64_offset - dir_offset < dir_size)
        throw invalid("central directory outside the archive");
    } else if (dir_offset > end_offset || end_offset - dir_offset < dir_size) {
      throw invalid("central directory outside the archive");
    }
    // Bounds `count` before reserve() uses it: a directory of 100 bytes has room for at most two
    // records of 46.
    if (count > dir_size / central_size) throw invalid("more entries than the central directory holds");

    directory_ = read_string(fd_, static_cast<std::size_t>(dir_size), dir_offset);
    std::size_t at = 0;
    entries_.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
      // `at` never passes the directory's end, because each record's full size is checked before
      // `at` moves over it. The subtraction therefore cannot wrap.
      if (directory_.size() - at < central_size || le(&directory_[at], 4) != central_sig)
        throw invalid("damaged central directory record");
      const char* rec = &directory_[at];
      const std::size_t name_len = le(rec + 28, 2);
      const std::size_t extra_len = le(rec + 30, 2);
      const std::size_t comment_len = le(rec + 32, 2);
      const std::size_t rec_size = central_size + name_len + extra_len + comment_len;
      if (directory_.size() - at < rec_size) throw invalid("damaged central directory record");
      RawZipEntry e;
      e.name = directory_.substr(at + central_size, name_len);
      e.record_at = at;
      e.record_size = rec_size;
      e.offset = le(rec + 42, 4);
      if (e.offset == 0xffffffff) {
        // The zip64 extra field holds, in this order, the sizes and the offset whose
        // 32-bit fields are full.
        std::size_t x = central_size + name_len;
        const std::size_t x_end = x + extra_len;
        while (x + 4 <= x_end) {
          const std::uint64_t id = le(rec + x, 2);
          const std::size_t len = le(rec + x + 2, 2);
          if (x + 4 + len > x_end) break;
          if (id == 1) {
            std::size_t field = x + 4;
            // A size takes 8 bytes here only when its 32-bit field is full. With both full the
            // offset lies 16 bytes into the field's data, with neither it comes first.
            if (le(rec + 24, 4) == 0xffffffff) field += 8;
            if (le(rec + 20, 4) == 0xffffffff) field += 8;
            if (field + 8 > x + 4 + len) throw invalid("damaged zip64 extra field");
            e.offset = le(rec + field, 8);
            e.offset_in_zip64 = true;
            // Counted from the record's start, so that copy_to() can use it on its own copy of the
            // record.
            e.zip64_offset_at = field;
            break;
          }
          x += 4 + len;
        }
        if (!e.offset_in_zip64) throw invalid("damaged zip64 extra field");
      }
      if (e.offset >= dir_offset) throw invalid("entry outside the archive");
      entries_.push_back(std::move(e));
      at += rec_size;
    }

    // Each entry's bytes reach to the next entry's start, or the directory's.
    std::vector<std::size_t> order(entries_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indexes rather than the entries, so `entries_` stays in central directory order, which
    // the `keep` flags and `checked_` follow.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return entries_[a].offset < entries_[b].offset; });
    for (std::size_t k = 0; k < order.size(); ++k) {
      RawZipEntry& e = entries_[order[k]];
      // Offsets 0 and 100 with the directory at 250 give spans of 100 and 150. The last span
      // cannot wrap, since every offset was checked to lie below the directory.
      const std::uint64_t next = k + 1 < order.size() ? entries_[order[k + 1]].offset : dir_offset;
      if (next == e.offset) throw invalid("entries overlap");
      e.span = next - e.offset;
    }
    checked_.assign(entries_.size(), false);
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

RawZip::~RawZip() {
  if (fd_ >= 0) ::close(fd_);
}

// Leaves -1 behind, so that the destructor does not close the descriptor a second time.
void RawZip::close_in_background() { orv::fs::close_in_background(std::exchange(fd_, -1)); }

void RawZip::check_entry(std::size_t i) const {
  // at() comes first, so an index out of range throws before `checked_` is indexed without a
  // check.
  const RawZipEntry& e = entries_.at(i);
  if (checked_[i]) return;
  if (e.span < 30) throw invalid("damaged local file header");
  const std::string head = read_string(fd_, 30, e.offset);
  if (le(head.data(), 4) != local_sig) throw invalid("damaged local file header");
  // These are the local header's own name and extra lengths, which may differ from those in the
  // central directory. The compressed data behind them is not looked at.
  if (30 + le(head.data() + 26, 2) + le(head.data() + 28, 2) > e.span) throw invalid("damaged local file header");
  checked_[i] = true;
}

// `keep` is indexed for every entry, so it needs at least as many flags as there are entries. A
// kept entry's new position is the sum of the spans kept before it: of spans 100, 150 and 80,
// keeping the first and third puts them at 0 and 100. The new directory is gathered in memory
// meanwhile, as it has to follow the last entry.
void RawZip::copy_to(const stdfs::path& dest, const std::vector<bool>& keep, stdfs::perms mode,
                     const std::function<void()>& on_copy) const {
  int out = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (out < 0) throw os_failure();
  try {
    // Lives inside the try block, so when something throws, its writeback thread is joined before
    // the handler closes `out`.
    RangeCopier copier(fd_, out);
    std::string directory;
    std::uint64_t written = 0;
    std::uint64_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (!keep[i]) continue;
      const RawZipEntry& e = entries_[i];
      on_copy();
      check_entry(i);
      copier.add(e.offset, e.span);
      // A copy is patched, in place and at the same width, so `directory_` stays as read and the
      // record keeps its length.
      std::string rec = directory_.substr(e.record_at, e.record_size);
      if (e.offset_in_zip64)
        set_le(rec.data() + e.zip64_offset_at, written, 8);
      else
        set_le(rec.data() + 42, written, 4);
      directory += rec;
      written += e.span;
      ++kept;
    }
    const std::uint64_t dir_offset = written;
    std::string end = std::move(directory);
    if (zip64_) {
      const std::uint64_t end64_offset = dir_offset + end.size();
      // Taken before anything is appended: `end` holds just the directory here and grows with the
      // lines below.
      const std::uint64_t dir_size = end.size();
      put_le(end, end64_sig, 4);
      // The size of what follows this field: 56 bytes in all, less 4 for the signature and 8 for
      // the size itself.
      put_le(end, 44, 8);
      put_le(end, 45, 2);
      put_le(end, 45, 2);
      put_le(end, 0, 4);
      put_le(end, 0, 4);
      put_le(end, kept, 8);
      put_le(end, kept, 8);
      put_le(end, dir_size, 8);
      put_le(end, dir_offset, 8);
      put_le(end, locator_sig, 4);
      put_le(end, 0, 4);
      put_le(end, end64_offset, 8);
      put_le(end, 1, 4);
      put_le(end, end_sig, 4);
      put_le(end, 0, 4);
      // Full fields send a reader on to the zip64 record, by the same test the constructor makes.
      put_le(end, 0xffff, 2);
      put_le(end, 0xffff, 2);
      put_le(end, 0xffffffff, 4);
      put_le(end, 0xffffffff, 4);
    } else {
      const std::uint64_t dir_size = end.size();
      put_le(end, end_sig, 4);
      put_le(end, 0, 4);
      // The narrow fields suffice: without zip64 the input had fewer than 65535 entries, and the
      // kept count, directory size and offset cannot exceed the input's.
      put_le(end, kept, 2);
      put_le(end, kept, 2);
      put_le(end, dir_size, 4);
      put_le(end, dir_offset, 4);
    }
    put_le(end, comment_.size(), 2);
    end += comment_;
    // Entry bytes may still be pending, and they must be in `out` before the directory is appended
    // behind them.
    copier.finish();
    if (!orv::fs::write_fd(out, end)) throw os_failure();
    // No fsync: the caller renames this file over the input, and on ext4 a rename over an
    // existing file starts the new file's writeback, whose blocks (data=ordered) reach the
    // disk before the rename commits, so a crash leaves the old archive or the new one.
    const int done = ::close(std::exchange(out, -1));
    if (done != 0) throw os_failure();
  } catch (...) {
    // `out` is already -1 when close() itself failed, so the descriptor is not closed twice.
    if (out >= 0) ::close(out);
    throw;
  }
}

}  // namespace orv::core::archive
