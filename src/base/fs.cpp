/*
 * Puts whole files in place, clears away what killed writers left behind, and checks paths that
 * come from outside input. write_atomic fills a file named by temp_sibling and renames it over the
 * destination; the process id in that name is what the two clean-up functions later read back to
 * tell a dead writer's leftovers from a live one's. The path checks come in two kinds:
 * checked_relative, is_plain_name and join_inside look only at the text, while is_inside and
 * is_strictly_inside resolve links on the disk.
 */
#include "base/fs.hpp"

#include "base/error.hpp"
#include "base/os_error.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>
#include <thread>

namespace orv::fs {

namespace {
std::string errno_text() { return std::strerror(errno); }

// Flushes a folder's entries to disk; false (errno set) on failure. A file system that
// cannot sync folders counts as done.
bool sync_folder(const stdfs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  // close may overwrite errno, and write_atomic builds its message from the reason fsync gave.
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return ok;
}
}  // namespace

stdfs::path temp_sibling(const stdfs::path& dest) {
  // The counter is shared by all threads, so two calls in one process never get the same number,
  // while each thread has its own generator and needs no lock for it. For "a.zip" the name looks
  // like ".a.zip.tmp-4211-0-9f3c1a". temp_sibling_owner parses this form, so the two must change
  // together.
  static std::atomic<unsigned long> counter{0};
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::ostringstream name;
  name << "." << dest.filename().string() << ".tmp-" << ::getpid() << "-" << counter++ << "-" << std::hex
       << (rng() & 0xffffff);
  return dest.parent_path() / name.str();
}

bool write_fd(int fd, std::string_view data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    // An interrupted call wrote nothing, so the same bytes are tried again.
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take fewer bytes than asked: if 4096 of 10000 go out, the next round starts at
    // byte 4096 with 5904 left.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

void close_in_background(int fd) noexcept {
  if (fd < 0) return;
  try {
    // The thread owns the descriptor from here on, so the caller must not use it again. The thread
    // constructor throws when no thread can be started, and that must not escape a noexcept
    // function.
    std::thread([fd] { ::close(fd); }).detach();
  } catch (const std::system_error&) {
    ::close(fd);
  }
}

namespace {

// The process id in a name temp_sibling made, or nothing for any other name.
std::optional<pid_t> temp_sibling_owner(std::string_view name) {
  if (!name.starts_with('.')) return std::nullopt;
  // The last marker counts, since the destination's own name may hold ".tmp-" too. A marker at 0
  // is refused because temp_sibling puts a further dot in front of the name.
  const std::size_t at = name.rfind(".tmp-");
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  std::string_view rest = name.substr(at + 5);  // "<pid>-<counter>-<hex>"
  // Cuts the longest run of matching characters off the front of `rest`. For ".a.tmp-42-0-9f" the
  // three calls give "42", "0" and "9f", and the result is 42.
  auto take = [&rest](auto is_digit) {
    std::size_t n = 0;
    while (n < rest.size() && is_digit(rest[n])) ++n;
    std::string_view part = rest.substr(0, n);
    rest.remove_prefix(n);
    return part;
  };
  auto decimal = [](char c) { return c >= '0' && c <= '9'; };
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  const std::string_view pid = take(decimal);
  // Nine digits at most keep the value below 1,000,000,000, which fits a 32-bit pid_t without
  // overflow.
  if (pid.empty() || pid.size() > 9 || !rest.starts_with('-')) return std::nullopt;
  rest.remove_prefix(1);
  if (take(decimal).empty() || !rest.starts_with('-')) return std::nullopt;
  rest.remove_prefix(1);
  if (take(hex).empty() || !rest.empty()) return std::nullopt;
  pid_t value = 0;
  for (char c : pid) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

void remove_stale_temps(const stdfs::path& dir) {
  std::error_code ec;
  for (stdfs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::optional<pid_t> owner = temp_sibling_owner(name);
    // kill treats 0 and negative ids as process groups, so they must not reach the call below.
    // This process's own files may still be in use by another thread.
    if (!owner || *owner == ::getpid() || *owner <= 0) continue;
    // Signal 0 delivers nothing and only tests whether the process exists. Only ESRCH proves it is
    // gone; EPERM, for one, means it runs under another user.
    if (::kill(*owner, 0) == 0 || errno != ESRCH) continue;  // still running, or not ours to know
    ::unlink(it->path().c_str());
  }
}

void remove_stale_temp_siblings(const stdfs::path& dest) {
  const std::string prefix = "." + dest.filename().string() + ".tmp-";
  std::error_code ec;
  for (stdfs::directory_iterator it(dest.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Leaves the scratch names of other destinations in the same folder alone.
    if (!name.starts_with(prefix)) continue;
    const std::optional<pid_t> owner = temp_sibling_owner(name);
    if (!owner || *owner == ::getpid() || *owner <= 0) continue;
    if (::kill(*owner, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    stdfs::remove_all(it->path(), ignored);
  }
}

void write_atomic(const stdfs::path& dest, std::string_view data, stdfs::perms mode, Flush flush) {
  std::error_code ec;
  if (dest.has_parent_path()) stdfs::create_directories(dest.parent_path(), ec);
  if (ec) throw Error("failed to create folder " + dest.parent_path().string() + ": " + ec.message());

  const stdfs::path tmp = temp_sibling(dest);
  // O_EXCL makes the open fail if anything, even a link, already has this name, so no existing
  // file is written through.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) throw Error("failed to write " + dest.string() + ": " + errno_text());
  // The callers pass errno_text() as the argument, so the reason is captured before close and
  // unlink can change errno.
  auto fail = [&](const std::string& why) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw Error("failed to write " + dest.string() + ": " + why);
  };
  // The umask may have narrowed the mode given to open.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) fail(errno_text());
  if (!write_fd(fd, data)) fail(errno_text());
  if (flush == Flush::to_disk && ::fsync(fd) != 0) fail(errno_text());
  // close can still report a failed write. It stands outside `fail` so that the descriptor is not
  // closed twice.
  if (::close(fd) != 0) {
    ::unlink(tmp.c_str());
    throw Error("failed to write " + dest.string() + ": " + errno_text());
  }
  // From here `dest` holds the new content, even if the folder flush below then throws.
  if (::rename(tmp.c_str(), dest.c_str()) != 0) {
    std::string why = errno_text();
    ::unlink(tmp.c_str());
    throw Error("failed to write " + dest.string() + ": " + why);
  }
  // The rename reaches the disk with the folder.
  if (flush == Flush::to_disk && !sync_folder(dest.has_parent_path() ? dest.parent_path() : stdfs::path(".")))
    throw Error("failed to write " + dest.string() + ": " + errno_text());
}

void rename_no_replace(const stdfs::path& from, const stdfs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  // These two codes mean that the flag or the call is not supported. Any other failure, EEXIST
  // included, is the real answer and is thrown.
  if (errno != EINVAL && errno != ENOSYS) throw Error(os_error_text(errno));
  // A file system without the flag: test first, then rename.
  struct stat st;
  // lstat does not follow links, so a link whose target is missing still counts as something at
  // `to`.
  if (::lstat(to.c_str(), &st) == 0) throw Error(os_error_text(EEXIST));
  if (::rename(from.c_str(), to.c_str()) != 0) throw Error(os_error_text(errno));
}

FileLock::FileLock(const stdfs::path& file) {
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) throw Error("failed to open lock file " + file.string() + ": " + errno_text());
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    // The destructor does not run when the constructor throws, so the descriptor is closed here,
    // after its errno has been read.
    const std::string why = errno_text();
    ::close(fd_);
    throw Error("failed to lock " + file.string() + ": " + why);
  }
}

FileLock::~FileLock() { ::close(fd_); }  // closing the file lets go of the lock

std::string read_file(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("failed to read " + path.string() + ": " + errno_text());
  std::ostringstream out;
  // An empty file sets only the fail bit of `out`, which is not tested, so the result is an empty
  // string.
  out << in.rdbuf();
  if (in.bad()) throw Error("failed to read " + path.string());
  return std::move(out).str();
}

std::optional<std::string> checked_relative(std::string_view s) {
  if (s.empty() || s.find('\0') != std::string_view::npos) return std::nullopt;
  if (s.front() == '/' || s.front() == '\\') return std::nullopt;
  if (s.size() >= 2 && s[1] == ':') return std::nullopt;  // drive letter
  std::string out;
  std::size_t start = 0;
  // `<=` lets a trailing separator produce one last empty part: for "a/" the second round starts
  // at 2, the size, and the path is refused. "a\b/c" passes and becomes "a/b/c".
  while (start <= s.size()) {
    std::size_t end = s.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = s.size();
    std::string_view part = s.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    if (!out.empty()) out += '/';
    out += part;
    start = end + 1;
  }
  return out;
}

bool is_plain_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The length is given because the set holds a NUL, at which a plain C string would end.
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

std::optional<stdfs::path> join_inside(const stdfs::path& base, std::string_view untrusted_rel) {
  auto rel = checked_relative(untrusted_rel);
  if (!rel) return std::nullopt;
  // The checked path never starts with '/', which would make this operator drop `base`.
  return base / *rel;
}

namespace {

// How many parts `path`, made absolute and normal, has below `dir` (0: it is `dir`), or
// nothing when it does not lie inside.
std::optional<std::size_t> depth_below(const stdfs::path& dir, const stdfs::path& path) {
  std::error_code ec;
  stdfs::path d = stdfs::weakly_canonical(stdfs::absolute(dir, ec), ec);
  if (ec) return std::nullopt;
  stdfs::path p = stdfs::weakly_canonical(stdfs::absolute(path, ec), ec);
  if (ec) return std::nullopt;
  auto di = d.begin(), pi = p.begin();
  for (; di != d.end(); ++di, ++pi) {
    if (di->empty()) continue;  // trailing separator
    // Whole parts are compared, not characters, so "/a/bc" is not inside "/a/b", while "/a/b/c/d"
    // is and has depth 2.
    if (pi == p.end() || *di != *pi) return std::nullopt;
  }
  std::size_t depth = 0;
  for (; pi != p.end(); ++pi)
    if (!pi->empty()) ++depth;
  return depth;
}

}  // namespace

// A path that cannot be resolved counts as outside.
bool is_inside(const stdfs::path& dir, const stdfs::path& path) { return depth_below(dir, path).has_value(); }

bool is_strictly_inside(const stdfs::path& dir, const stdfs::path& path) {
  const std::optional<std::size_t> depth = depth_below(dir, path);
  return depth && *depth > 0;
}

}  // namespace orv::fs
