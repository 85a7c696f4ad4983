#include "core/update/install.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"
#include "base/log.hpp"
#include "base/os_error.hpp"
#include "core/archive/libarchive.hpp"
#include "platform/utf8_ctype.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>

namespace orv::core::update {

namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view log_target = "orvik_core::update";
// Far above any release; a package that unpacks to more is refused.
constexpr std::uint64_t max_unpacked_bytes = 2ull << 30;

Error cannot_update(const stdfs::path& folder, std::string_view why) {
  return Error(fmt::format("Orvikan cannot update itself here: {} {}; update it the way it was installed",
                           folder.string(), why));
}

// The folder's real path; the install and everything beside it are named from it, so
// no link lies on the way.
stdfs::path install_folder(const InstallTarget& target) {
  std::error_code ec;
  stdfs::path folder = stdfs::canonical(target.program.parent_path(), ec);
  if (ec) throw Error("cannot find the install folder of " + target.program.string() + ": " + os_error_text(ec));
  return folder;
}

// Where an update keeps the copy it replaced, until the next start removes it.
stdfs::path old_copy_of(const stdfs::path& folder) {
  return folder.parent_path() / ("." + folder.filename().string() + ".old");
}

bool is_regular(const stdfs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether this user may change the folder's entries. The superuser may write anything
// the mode bits allow nobody to write; such a folder counts as read-only all the same.
bool user_can_write(const stdfs::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return false;
  return ::geteuid() != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

void check_install(const stdfs::path& folder, const stdfs::path& program) {
  if (folder == folder.root_path() || !is_regular(program) || !is_regular(folder / install_marker))
    throw cannot_update(folder, "is not a self-contained install");
  if (!user_can_write(folder) || !user_can_write(folder.parent_path()))
    throw cannot_update(folder, "is read-only for this user");
}

// An exclusive lock on the install's parent folder for one install at a time.
class FolderLock {
 public:
  explicit FolderLock(const stdfs::path& folder) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) throw Error("failed to open folder " + folder.string() + ": " + os_error_text(errno));
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd_);
      if (err == EWOULDBLOCK) throw Error("Another update of this Orvikan install is running");
      throw Error("failed to lock folder " + folder.string() + ": " + os_error_text(err));
    }
  }
  ~FolderLock() { ::close(fd_); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// A folder removed with everything in it unless it was released.
struct FolderGuard {
  stdfs::path path;
  ~FolderGuard() {
    if (path.empty()) return;
    std::error_code ec;
    stdfs::remove_all(path, ec);
  }
};

struct WriteFree {
  void operator()(::archive* a) const { archive_write_free(a); }
};

using archive::error_text;

Error bad_package(std::string_view why) { return Error("The update package cannot be unpacked: " + std::string(why)); }

// The name below the package's top, checked; empty for the top itself.
std::string entry_path(const std::string& name) {
  auto rel = archive::relative_entry_path(name);
  if (!rel) throw bad_package("an entry leaves its folder: " + name);
  return *rel;
}

// A link's target must stay inside the package: relative and without "..", so however
// links lead to links, each leads only below its own folder.
void check_link_target(const std::string& rel, std::string_view target) {
  const stdfs::path path(target);
  const bool climbs = std::any_of(path.begin(), path.end(), [](const stdfs::path& part) { return part == ".."; });
  if (target.empty() || path.is_absolute() || climbs) throw bad_package("a link leads out of it: " + rel);
}

// Unpacks the package (read from its start) into the empty folder `root`: folders,
// files and links inside it, permission bits without set-id bits, no owners.
void unpack(int fd, const stdfs::path& root) {
  if (::lseek(fd, 0, SEEK_SET) != 0) throw Error("failed to read the update package: " + os_error_text(errno));
  platform::ScopedUtf8Ctype utf8;  // entry names as UTF-8 whatever the locale
  archive::ReadHandle in = archive::new_reader();
  std::unique_ptr<::archive, WriteFree> out(archive_write_disk_new());
  if (!out) throw Error("out of memory");
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  archive_read_support_format_gnutar(in.get());
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                ARCHIVE_EXTRACT_NO_OVERWRITE);
  if (archive_read_open_fd(in.get(), fd, 64 * 1024) != ARCHIVE_OK) throw bad_package(error_text(in.get()));

  std::uint64_t total = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN || !entry) throw bad_package(error_text(in.get()));
    const std::string rel = entry_path(archive::entry_name(entry));
    if (rel.empty()) continue;
    const auto type = archive_entry_filetype(entry);
    const char* hard = archive_entry_hardlink_utf8(entry);
    if (!hard) hard = archive_entry_hardlink(entry);
    if (hard) {
      const std::string target = entry_path(hard);
      if (target.empty()) throw bad_package("a hard link names its top folder: " + rel);
      archive_entry_set_hardlink_utf8(entry, (root / target).c_str());
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink_utf8(entry);
      if (!target) target = archive_entry_symlink(entry);
      check_link_target(rel, target ? target : "");
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      throw bad_package("an entry is neither a file, a folder nor a link: " + rel);
    }
    archive_entry_set_pathname_utf8(entry, (root / rel).c_str());
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
    if (archive_write_header(out.get(), entry) < ARCHIVE_WARN) throw bad_package(rel + ": " + error_text(out.get()));
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
      const int d = archive_read_data_block(in.get(), &block, &size, &offset);
      if (d == ARCHIVE_EOF) break;
      if (d < ARCHIVE_WARN) throw bad_package(rel + ": " + error_text(in.get()));
      total += size;
      if (total > max_unpacked_bytes)
        throw bad_package(fmt::format("it unpacks to more than {} bytes", max_unpacked_bytes));
      if (archive_write_data_block(out.get(), block, size, offset) < ARCHIVE_WARN)
        throw bad_package(rel + ": " + error_text(out.get()));
    }
    if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN) throw bad_package(rel + ": " + error_text(out.get()));
  }
  if (archive_write_close(out.get()) < ARCHIVE_WARN) throw bad_package(error_text(out.get()));
}

// The unpacked install: the top of `root`, or its one folder, holding the program file.
stdfs::path unpacked_install(const stdfs::path& root, const stdfs::path& program_name) {
  if (is_regular(root / program_name)) return root;
  std::error_code ec;
  std::optional<stdfs::path> only;
  for (stdfs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (only) return root;  // more than one entry: the top is the install, without its program
    only = it->path();
  }
  if (only && !stdfs::is_symlink(*only) && stdfs::is_directory(*only) && is_regular(*only / program_name)) return *only;
  return root;
}

void check_unpacked(const stdfs::path& install, const stdfs::path& program_name) {
  struct stat st {};
  if (::lstat((install / program_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0)
    throw Error("The update package holds no program file " + program_name.string());
  if (!is_regular(install / install_marker))
    throw Error("The update package is not a self-contained install: it has no " + std::string(install_marker));
}

void sync_folder(const stdfs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Puts `fresh` in the install's place and the install at `old_copy` (which must not
// exist). On failure the install is where it was.
void swap_in(const stdfs::path& fresh, const stdfs::path& folder, const stdfs::path& old_copy) {
  if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0) {
    // `fresh` names the old install now.
    if (::rename(fresh.c_str(), old_copy.c_str()) != 0)
      log::warn(log_target, "the replaced install stays at {}: {}", fresh.string(), os_error_text(errno));
    return;
  }
  if (errno != EINVAL && errno != ENOSYS)
    throw Error("failed to replace " + folder.string() + ": " + os_error_text(errno));
  // A file system without exchange: two renames, the second undone by the first's reverse.
  if (::rename(folder.c_str(), old_copy.c_str()) != 0)
    throw Error("failed to replace " + folder.string() + ": " + os_error_text(errno));
  if (::rename(fresh.c_str(), folder.c_str()) != 0) {
    const int err = errno;
    if (::rename(old_copy.c_str(), folder.c_str()) != 0)
      log::error(log_target, "the install could not be put back from {}: {}", old_copy.string(), os_error_text(errno));
    throw Error("failed to replace " + folder.string() + ": " + os_error_text(err));
  }
}

void remove_old_copy(const stdfs::path& old_copy) {
  struct stat st {};
  if (::lstat(old_copy.c_str(), &st) != 0) return;
  std::error_code ec;
  if (!S_ISDIR(st.st_mode)) {
    stdfs::remove(old_copy, ec);  // a file or a link of that name, never followed
  } else if (is_regular(old_copy / install_marker)) {
    stdfs::remove_all(old_copy, ec);
  } else {
    throw Error("cannot replace " + old_copy.string() + ": it is not a copy of this install");
  }
  if (ec) throw Error("failed to remove " + old_copy.string() + ": " + os_error_text(ec));
}

}  // namespace

void install_package(const VerifiedPackage& package, const InstallTarget& target) {
  const stdfs::path folder = install_folder(target);
  const stdfs::path program_name = target.program.filename();
  check_install(folder, folder / program_name);
  const stdfs::path parent = folder.parent_path();
  FolderLock lock(parent);
  fs::remove_stale_temp_siblings(folder);

  FolderGuard staging{fs::temp_sibling(folder)};
  if (::mkdir(staging.path.c_str(), 0755) != 0) {
    const int err = errno;
    staging.path.clear();
    throw Error("failed to create folder in " + parent.string() + ": " + os_error_text(err));
  }
  unpack(package.fd(), staging.path);
  const stdfs::path fresh = unpacked_install(staging.path, program_name);
  check_unpacked(fresh, program_name);

  const stdfs::path old_copy = old_copy_of(folder);
  remove_old_copy(old_copy);
  swap_in(fresh, folder, old_copy);
  // What is left of the staging folder is empty, unless the old copy could not leave it.
  std::error_code ec;
  if (stdfs::symlink_status(old_copy, ec).type() == stdfs::file_type::not_found) staging.path.clear();
  sync_folder(parent);
  log::info(log_target, "installed the update in {}", folder.string());
}

void remove_previous_install(const InstallTarget& target) {
  try {
    const stdfs::path folder = install_folder(target);
    if (!is_regular(folder / install_marker)) return;
    fs::remove_stale_temp_siblings(folder);
    remove_old_copy(old_copy_of(folder));
  } catch (const std::exception& e) {
    log::warn(log_target, "{}", e.what());
  }
}

}  // namespace orv::core::update
