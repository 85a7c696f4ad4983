#pragma once
// File helpers shared by every layer.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::fs {

namespace stdfs = std::filesystem;

// Whether write_atomic waits for the bytes to reach the disk before the rename. A cache
// file that is checked by its digest before every use may skip the wait.
enum class Flush { to_disk, skip };

// Writes `data` to a temporary file beside `dest`, flushes it to disk (unless told to
// skip), renames it over `dest` and then flushes the folder (unless told to skip), so a
// reader never sees a half-written file and a crash never loses the new one. Creates
// missing parent folders. `mode` is the new file's permission bits. Throws orv::Error.
void write_atomic(const stdfs::path& dest, std::string_view data, stdfs::perms mode = stdfs::perms(0644),
                  Flush flush = Flush::to_disk);

// Writes all of `data` to the open file `fd`, going on after short and interrupted
// writes. False, with errno set, when a write fails.
bool write_fd(int fd, std::string_view data);

// Closes `fd` on a thread of its own: the last close of a large unlinked file frees its
// pages and blocks, which need not hold up the caller. Closes it here if no thread starts.
void close_in_background(int fd) noexcept;

// Renames `from` to `to` only when nothing is at `to`, in one step, so a folder that
// appears there meanwhile is never replaced. Throws orv::Error with the system's reason
// ("File exists (os error 17)").
void rename_no_replace(const stdfs::path& from, const stdfs::path& to);

// An exclusive lock held on a lock file (flock) for the object's life: another holder,
// in this process or another, waits until it goes away. The file is made (mode 0600)
// when missing and never removed. Throws orv::Error naming the file.
class FileLock {
 public:
  explicit FileLock(const stdfs::path& file);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

// The whole file, or throws orv::Error naming the path.
std::string read_file(const stdfs::path& path);

// A name for a scratch file beside `dest` that no other writer picks:
// ".<name>.tmp-<process id>-<counter>-<random hex>".
stdfs::path temp_sibling(const stdfs::path& dest);

// Removes the scratch files in `dir` named by temp_sibling for processes that no
// longer run (a writer killed before its rename). Errors are ignored.
void remove_stale_temps(const stdfs::path& dir);

// The same for the scratch names of one destination, files and folders (removed with
// everything in them, links never followed): the staging folders of a killed run.
void remove_stale_temp_siblings(const stdfs::path& dest);

// A relative path from outside input (a zip entry, a JSON field) checked to stay
// inside its folder: both '/' and '\' separate parts; empty, "." and ".." parts, a
// leading separator, a drive letter and NUL bytes are refused. Returns the parts
// joined with '/', or nothing when refused.
std::optional<std::string> checked_relative(std::string_view untrusted);

// True when `name` can be one file or folder name by itself: not empty, not "." or
// "..", and without '/', '\\', ':' or NUL. Instance names, version ids and file names
// from outside input pass this before they become a path.
bool is_plain_name(std::string_view name);

// `base / rel` when rel passes checked_relative, else nothing.
std::optional<stdfs::path> join_inside(const stdfs::path& base, std::string_view untrusted_rel);

// True when `path`, made absolute and normal, lies inside `dir` (or is `dir`).
// Neither needs to exist; links are resolved as far as the path exists.
bool is_inside(const stdfs::path& dir, const stdfs::path& path);
// The same, but `dir` itself does not count: a file to write there must be below it.
bool is_strictly_inside(const stdfs::path& dir, const stdfs::path& path);

}  // namespace orv::fs
