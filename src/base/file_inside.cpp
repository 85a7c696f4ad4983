/*
 * Creates folders and files below a base folder without following links found on the way down. A
 * path must first pass checked_relative; it is then split and walked part by part, each folder
 * opened relative to the descriptor of the one above. FileInside writes to a temporary file in the
 * destination's own folder, and `commit` renames it into place. Without a successful commit the
 * destructor removes the temporary file.
 */
#include "base/file_inside.hpp"

#include "base/error.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

namespace orv::fs {

namespace {

std::string errno_text() { return std::strerror(errno); }

// "a/b" gives "a" and "b"; text without a slash gives one part, so `back()` is valid for callers.
// The views point into `checked`, which must outlive them.
std::vector<std::string_view> split(std::string_view checked) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = checked.find('/', start);
    parts.push_back(checked.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Opens folder `name` in `dir`, making it when missing and replacing a link of that
// name by a new folder. Another process may change the entry between the calls, so a
// few rounds are tried before giving up.
int open_folder(int dir, const std::string& name, const stdfs::path& shown) {
  for (int round = 0; round < 8; ++round) {
    int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno == ENOENT) {
      // EEXIST means another process made the entry first. Either way the next round opens it,
      // since mkdirat returns no descriptor.
      if (::mkdirat(dir, name.c_str(), 0755) != 0 && errno != EEXIST)
        throw Error("failed to create folder " + shown.string() + ": " + errno_text());
      continue;
    }
    // With these open flags a link can show up as either error, and a plain file as ENOTDIR, so
    // the entry itself is examined next.
    if (errno != ELOOP && errno != ENOTDIR) throw Error("failed to open folder " + shown.string() + ": " + errno_text());
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Only links are replaced. A plain file of that name is kept and reported as an error.
    if (!S_ISLNK(st.st_mode)) throw Error("failed to create folder " + shown.string() + ": " + std::strerror(ENOTDIR));
    if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT)
      throw Error("failed to replace link " + shown.string() + ": " + errno_text());
  }
  throw Error("failed to create folder " + shown.string() + ": it keeps changing");
}

// The process id separates processes and the counter separates calls within one. If a name still
// clashes, O_EXCL in the constructor makes it an error instead of reusing the file.
std::string temp_name() {
  static std::atomic<unsigned long> counter{0};
  thread_local std::mt19937_64 rng{std::random_device{}()};
  return ".orv-tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
         std::to_string(rng() & 0xffffff);
}

// The folder that holds the file at the checked path `rel` below `base`, opened as
// open_folder does part by part.
int open_parent(const stdfs::path& base, const std::vector<std::string_view>& parts) {
  std::error_code ec;
  stdfs::create_directories(base, ec);
  if (ec) throw Error("failed to create folder " + base.string() + ": " + ec.message());
  // The base may itself be a link, as O_NOFOLLOW is absent here; the rule against links starts
  // with the first part below it.
  int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) throw Error("failed to open folder " + base.string() + ": " + errno_text());
  stdfs::path shown = base;
  try {
    // Stops before the last part, which is the caller's to handle: for "a/b/c.txt" it opens "a"
    // and then "b".
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      shown /= std::string(parts[i]);
      // `dir` is closed only after the next folder is open. If open_folder throws, `dir` is still
      // the old descriptor and the catch closes it.
      int next = open_folder(dir, std::string(parts[i]), shown);
      ::close(dir);
      dir = next;
    }
  } catch (...) {
    ::close(dir);
    throw;
  }
  return dir;
}

std::string checked_or_throw(const stdfs::path& base, std::string_view untrusted_rel) {
  auto rel = checked_relative(untrusted_rel);
  if (!rel) throw Error("refused a path that leaves " + base.string() + ": " + std::string(untrusted_rel));
  return std::move(*rel);
}

}  // namespace

// Makes the folders above the last part and leaves that part alone. A refused path returns
// nothing, while a file system failure throws.
std::optional<stdfs::path> prepare_inside(const stdfs::path& base, std::string_view untrusted_rel) {
  auto rel = checked_relative(untrusted_rel);
  if (!rel) return std::nullopt;
  ::close(open_parent(base, split(*rel)));
  return base / *rel;
}

std::optional<stdfs::path> make_dirs_inside(const stdfs::path& base, std::string_view untrusted_rel) {
  auto rel = checked_relative(untrusted_rel);
  if (!rel) return std::nullopt;
  auto parts = split(*rel);
  int dir = open_parent(base, parts);
  try {
    // The last part is a folder here too, so it gets the same treatment as its parents, including
    // the replacement of a link.
    int last = open_folder(dir, std::string(parts.back()), base / *rel);
    ::close(last);
  } catch (...) {
    ::close(dir);
    throw;
  }
  ::close(dir);
  return base / *rel;
}

FileInside::FileInside(const stdfs::path& base, std::string_view untrusted_rel, Flush flush) : flush_(flush) {
  std::string rel = checked_or_throw(base, untrusted_rel);
  dest_ = base / rel;
  auto parts = split(rel);
  name_ = std::string(parts.back());
  dir_ = open_parent(base, parts);
  tmp_name_ = temp_name();
  fd_ = ::openat(dir_, tmp_name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    // The reason is saved before close can change errno. The folder is closed here because the
    // destructor doesn't run when a constructor throws.
    std::string why = errno_text();
    ::close(dir_);
    throw Error("failed to write " + dest_.string() + ": " + why);
  }
}

FileInside::~FileInside() {
  if (fd_ >= 0) ::close(fd_);
  // Needs `dir_` still open, so the folder is closed last.
  if (!committed_ && !tmp_name_.empty()) ::unlinkat(dir_, tmp_name_.c_str(), 0);
  ::close(dir_);
}

void FileInside::write(std::string_view bytes) {
  if (!write_fd(fd_, bytes)) throw Error("failed to write " + dest_.string() + ": " + errno_text());
}

void FileInside::set_mode(stdfs::perms mode) {
  // Keeps the nine permission bits and drops set-user-ID, set-group-ID and sticky. Unlike the mode
  // given at creation, fchmod's is not reduced by the umask.
  const auto bits = static_cast<mode_t>(mode) & 0777;
  if (::fchmod(fd_, bits) != 0) throw Error("failed to write " + dest_.string() + ": " + errno_text());
}

void FileInside::commit() {
  // Flushing needs the open descriptor and comes before the rename, so with `to_disk` the new name
  // never points at contents that failed to flush.
  if (flush_ == Flush::to_disk && ::fsync(fd_) != 0) throw Error("failed to write " + dest_.string() + ": " + errno_text());
  int fd = fd_;
  // Cleared before close, so that the destructor can't close the same number again if close
  // reports an error.
  fd_ = -1;
  if (::close(fd) != 0) throw Error("failed to write " + dest_.string() + ": " + errno_text());
  // rename replaces a file or a link of that name; it never writes through the link.
  if (::renameat(dir_, tmp_name_.c_str(), dir_, name_.c_str()) != 0)
    throw Error("failed to replace " + dest_.string() + ": " + errno_text());
  // Set only once the rename has worked; after an earlier throw the destructor still removes the
  // temporary file, and the old destination is untouched.
  committed_ = true;
}

}  // namespace orv::fs
