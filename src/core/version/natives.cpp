#include "core/version/natives.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"
#include "core/archive/libarchive.hpp"
#include "platform/utf8_ctype.hpp"
#include "core/version/errors.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace orv::core::version {

namespace {

constexpr std::array<std::string_view, 4> kNativeExtensions{"dll", "so", "dylib", "jnilib"};

Error io_error(std::string_view text) { return Error("IO error: " + std::string(text)); }
Error io_errno(std::string_view what, const std::filesystem::path& path) {
  return io_error(fmt::format("{} {}: {}", what, path.string(), std::strerror(errno)));
}

using archive::error_text;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

void write_all(int fd, const char* p, std::size_t n, const std::filesystem::path& path) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw io_errno("failed to write", path);
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Removes a temporary file unless it was renamed into place.
struct TempFile {
  std::filesystem::path path;
  bool placed = false;
  ~TempFile() {
    if (!placed) ::unlink(path.c_str());
  }
};

// Streams the current entry's bytes into natives_dir/name through a temporary file;
// `written` counts the archive's bytes so far.
void write_entry(::archive* a, std::size_t index, const std::filesystem::path& natives_dir, std::string_view name,
                 const NativeLimits& limits, std::uint64_t& written) {
  const std::filesystem::path dest = natives_dir / std::string(name);
  TempFile tmp{fs::temp_sibling(dest)};
  // O_EXCL with O_NOFOLLOW: never writes through a link someone left in the folder.
  Fd fd(::open(tmp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (fd.get() < 0) throw io_errno("failed to create", tmp.path);
  std::array<char, 64 * 1024> buf;
  std::uint64_t total = 0;
  for (;;) {
    la_ssize_t n = archive_read_data(a, buf.data(), buf.size());
    if (n == 0) break;
    if (n < 0) throw io_error(fmt::format("zip entry {}: {}", index, error_text(a)));
    total += static_cast<std::uint64_t>(n);
    written += static_cast<std::uint64_t>(n);
    if (total > limits.entry_bytes)
      throw io_error(fmt::format("zip entry {} ({}) is larger than {} bytes", index, name, limits.entry_bytes));
    if (written > limits.archive_bytes)
      throw io_error(fmt::format("zip entry {} ({}): the archive's natives are larger than {} bytes in all", index,
                                 name, limits.archive_bytes));
    write_all(fd.get(), buf.data(), static_cast<std::size_t>(n), dest);
  }
  if (::close(fd.release()) != 0) throw io_errno("failed to write", dest);
  // rename replaces a file or a link of that name; it never writes through the link.
  if (::rename(tmp.path.c_str(), dest.c_str()) != 0) throw io_errno("failed to replace", dest);
  tmp.placed = true;
}

// The entry's name as UTF-8; nothing when the archive holds a name that cannot be read.
const char* entry_name(archive_entry* e) {
  if (const char* utf8 = archive_entry_pathname_utf8(e)) return utf8;
  return archive_entry_pathname(e);
}

// A zip without entries: only the end record, which libarchive's seekable reader does
// not find at the very start of a file.
bool is_empty_zip(int fd) {
  std::array<unsigned char, 22> end{};
  if (::pread(fd, end.data(), end.size(), 0) != static_cast<ssize_t>(end.size())) return false;
  static constexpr unsigned char kEnd[] = {'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0};
  return std::memcmp(end.data(), kEnd, sizeof kEnd) == 0;
}

}  // namespace

std::optional<std::string_view> native_file_name(std::string_view name) {
  // The last part that is neither empty nor ".".
  std::string_view last;
  std::size_t end = name.size();
  while (end > 0) {
    std::size_t start = name.find_last_of("/\\", end - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    std::string_view part = name.substr(start, end - start);
    if (!part.empty() && part != ".") {
      last = part;
      break;
    }
    if (start == 0) break;
    end = start - 1;
  }
  if (last.empty() || last == "..") return std::nullopt;
  std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string_view ext = last.substr(dot + 1);
  for (auto known : kNativeExtensions)
    if (ext == known) return last;
  return std::nullopt;
}

void extract_natives(const std::filesystem::path& natives_dir, const std::filesystem::path& archive_path,
                     NativeLimits limits) {
  std::error_code ec;
  std::filesystem::create_directories(natives_dir, ec);
  if (ec) throw io_error(fmt::format("failed to create folder {}: {}", natives_dir.string(), ec.message()));
  fs::remove_stale_temps(natives_dir);  // left by a run that was killed while it wrote

  Fd fd(::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw io_errno("failed to open", archive_path);

  platform::ScopedUtf8Ctype utf8;
  archive::ReadHandle a = archive::new_reader();
  archive_read_support_format_zip_seekable(a.get());
  if (archive_read_open_fd(a.get(), fd.get(), 64 * 1024) != ARCHIVE_OK) {
    if (is_empty_zip(fd.get())) return;
    throw download_failed("zip open: " + error_text(a.get()));
  }

  std::uint64_t written = 0;
  for (std::size_t i = 0;; ++i) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN || (r == ARCHIVE_WARN && !entry)) {
      // The format and the central directory are read with the first header.
      if (i == 0 && archive_format(a.get()) == 0) throw download_failed("zip open: " + error_text(a.get()));
      throw download_failed(fmt::format("zip entry {}: {}", i, error_text(a.get())));
    }
    // A folder entry named like a native ("x/one.so/") would leave an empty file.
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    const char* raw = entry_name(entry);
    if (!raw) continue;
    std::string_view name(raw);
    if (name.starts_with("META-INF")) continue;
    auto file_name = native_file_name(name);
    if (!file_name) continue;
    write_entry(a.get(), i, natives_dir, *file_name, limits, written);
  }
}

void extract_version_natives(const std::filesystem::path& natives_dir, const std::vector<NativeArchive>& archives) {
  for (const auto& archive : archives) {
    struct stat st {};
    if (::stat(archive.path.c_str(), &st) != 0) {
      if (!archive.fetched) continue;
      throw natives_failed(archive.path.string() + " is missing after its download");
    }
    extract_natives(natives_dir, archive.path);
  }
}

}  // namespace orv::core::version
