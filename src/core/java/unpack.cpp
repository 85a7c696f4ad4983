#include "core/java/unpack.hpp"

#include "base/error.hpp"
#include "base/file_inside.hpp"
#include "base/fs.hpp"
#include "base/os_error.hpp"
#include "core/archive/libarchive.hpp"
#include "core/java/probe.hpp"
#include "core/java/scan.hpp"
#include "platform/utf8_ctype.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace orv::core::java {

namespace {

namespace stdfs = std::filesystem;

using archive::error_text;

// Removes a folder with everything in it unless it was kept; links inside are removed,
// never followed.
struct FolderGuard {
  stdfs::path path;
  bool keep = false;
  ~FolderGuard() {
    if (keep || path.empty()) return;
    std::error_code ec;
    stdfs::remove_all(path, ec);
  }
};

// An entry's name as a checked relative path; empty for the archive's root. Throws for a
// name that would leave the folder.
std::string entry_path(archive_entry* e) {
  const std::string raw = archive::entry_name(e);
  auto rel = archive::relative_entry_path(raw);
  if (!rel) throw Error("archive entry leaves the runtime folder: " + raw);
  return *rel;
}

// Where `path` stands, without following links: below `dir`.
bool lies_below(const stdfs::path& dir, const stdfs::path& path) {
  const stdfs::path rel = path.lexically_relative(dir);
  return !rel.empty() && *rel.begin() != "..";
}

class Unpacker {
 public:
  Unpacker(const stdfs::path& root, std::uint64_t max_bytes) : root_(root), max_bytes_(max_bytes) {}

  void run(const stdfs::path& archive_path) {
    platform::ScopedUtf8Ctype utf8;  // entry names as UTF-8 whatever the locale
    archive::ReadHandle a = archive::new_reader();
    archive_read_support_filter_gzip(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_format_gnutar(a.get());
    archive_read_support_format_zip(a.get());
    if (archive_read_open_filename(a.get(), archive_path.c_str(), 64 * 1024) != ARCHIVE_OK)
      throw Error("cannot open the runtime archive: " + error_text(a.get()));
    for (;;) {
      archive_entry* entry = nullptr;
      int r = archive_read_next_header(a.get(), &entry);
      if (r == ARCHIVE_EOF) break;
      if (r < ARCHIVE_WARN || !entry) throw Error("runtime archive: " + error_text(a.get()));
      entry_(a.get(), entry);
    }
    make_links();
  }

 private:
  struct Link {
    std::string rel;
    std::string target;
  };

  void entry_(::archive* a, archive_entry* e) {
    const std::string rel = entry_path(e);
    if (rel.empty()) return;
    if (const char* hard = archive_entry_hardlink(e)) {
      copy_hard_link(rel, hard);
      return;
    }
    switch (archive_entry_filetype(e)) {
      case AE_IFDIR:
        if (!fs::make_dirs_inside(root_, rel)) throw Error("archive entry leaves the runtime folder: " + rel);
        return;
      case AE_IFREG:
        write_file(a, e, rel);
        return;
      case AE_IFLNK:
        if (const char* target = archive_entry_symlink(e)) links_.push_back({rel, target});
        return;
      default:
        return;  // devices and pipes have no place in a runtime
    }
  }

  void count(std::uint64_t n) {
    total_ += n;
    if (total_ > max_bytes_) throw Error(fmt::format("runtime archive unpacks to more than {} bytes", max_bytes_));
  }

  void write_file(::archive* a, archive_entry* e, const std::string& rel) {
    fs::FileInside out(root_, rel, fs::Flush::skip);
    out.set_mode(static_cast<stdfs::perms>(archive_entry_perm(e)));
    std::array<char, 64 * 1024> buf;
    for (;;) {
      la_ssize_t n = archive_read_data(a, buf.data(), buf.size());
      if (n == 0) break;
      if (n < 0) throw Error("runtime archive: " + rel + ": " + error_text(a));
      count(static_cast<std::uint64_t>(n));
      out.write(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    }
    out.commit();
  }

  // A hard link names a file unpacked before it; it becomes a copy of that file.
  void copy_hard_link(const std::string& rel, std::string_view target_name) {
    while (target_name.starts_with("./")) target_name.remove_prefix(2);
    auto target = fs::checked_relative(target_name);
    if (!target) throw Error("archive entry leaves the runtime folder: " + std::string(target_name));
    // Only files and folders are in the root so far, so nothing on the way is a link.
    const stdfs::path from = root_ / *target;
    int fd = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw Error("runtime archive: " + rel + ": links to a missing file " + *target);
    struct Close {
      int fd;
      ~Close() { ::close(fd); }
    } close{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
      throw Error("runtime archive: " + rel + ": links to something that is not a file: " + *target);
    fs::FileInside out(root_, rel, fs::Flush::skip);
    out.set_mode(static_cast<stdfs::perms>(st.st_mode & 0777));
    std::array<char, 64 * 1024> buf;
    for (;;) {
      ssize_t n = ::read(fd, buf.data(), buf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw Error("failed to read " + from.string() + ": " + os_error_text(errno));
      if (n == 0) break;
      count(static_cast<std::uint64_t>(n));
      out.write(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    }
    out.commit();
  }

  // Links come last, so no file was written through one.
  void make_links() {
    for (const Link& link : links_) {
      if (link.target.empty() || link.target.starts_with("/")) continue;
      auto dest = fs::prepare_inside(root_, link.rel);
      if (!dest) continue;
      const stdfs::path tmp = fs::temp_sibling(*dest);
      if (::symlink(link.target.c_str(), tmp.c_str()) != 0)
        throw Error("failed to make link " + dest->string() + ": " + os_error_text(errno));
      if (::rename(tmp.c_str(), dest->c_str()) != 0) {
        ::unlink(tmp.c_str());
        continue;  // a folder of that name stays
      }
      made_.push_back(*dest);
    }
  }

 public:
  // Removes every link that does not resolve inside `home` (the part that becomes the
  // runtime); those outside it are removed with the rest. Removing one can change where
  // others lead, so the check runs again until nothing more is removed.
  void drop_links_outside(const stdfs::path& home) {
    std::error_code ec;
    const stdfs::path real_home = stdfs::canonical(home, ec);
    if (ec) throw Error("failed to open folder " + home.string() + ": " + os_error_text(ec));
    for (bool dropped = true; dropped;) {
      dropped = false;
      for (auto it = made_.begin(); it != made_.end();) {
        std::error_code resolve_ec;
        const stdfs::path resolved = stdfs::canonical(*it, resolve_ec);
        if (!lies_below(home, *it) || (!resolve_ec && fs::is_inside(real_home, resolved))) {
          ++it;
          continue;
        }
        ::unlink(it->c_str());
        it = made_.erase(it);
        dropped = true;
      }
    }
  }

 private:
  stdfs::path root_;
  std::uint64_t max_bytes_;
  std::uint64_t total_ = 0;
  std::vector<Link> links_;
  std::vector<stdfs::path> made_;
};

}  // namespace

stdfs::path unpack_java_runtime(const stdfs::path& archive_path, const stdfs::path& java_dir, std::string_view name,
                                const platform::OsInfo& os, std::uint64_t max_bytes) {
  if (!fs::is_plain_name(name) || name.starts_with(".")) throw Error("not a runtime folder name: " + std::string(name));
  std::error_code ec;
  stdfs::create_directories(java_dir, ec);
  if (ec) throw Error("failed to create folder " + java_dir.string() + ": " + os_error_text(ec));

  const stdfs::path dest = java_dir / std::string(name);
  FolderGuard scratch{fs::temp_sibling(dest)};
  if (::mkdir(scratch.path.c_str(), 0755) != 0) {
    const int err = errno;
    scratch.path.clear();
    throw Error("failed to create folder " + java_dir.string() + ": " + os_error_text(err));
  }
  Unpacker unpacker(scratch.path, max_bytes);
  unpacker.run(archive_path);

  // The runtime's home: the top folder, or the one folder below it that holds bin/java.
  auto program = runtime_program(scratch.path, os);
  if (!program) throw Error(std::string(java_not_found_text));
  const stdfs::path inside = program->lexically_relative(scratch.path);
  const std::string first = inside.begin()->string();
  const bool top_is_home = first == "bin" || first == "Contents";
  const stdfs::path home = top_is_home ? scratch.path : scratch.path / first;
  const stdfs::path from_home = top_is_home ? inside : inside.lexically_relative(first);
  unpacker.drop_links_outside(home);
  try {
    check_java_executable(home / from_home);
  } catch (const Error&) {
    throw Error(std::string(java_not_found_text));
  }

  // An older copy of the runtime is moved aside first and removed once the new one is
  // in place.
  FolderGuard old;
  if (stdfs::symlink_status(dest, ec).type() != stdfs::file_type::not_found) {
    old.path = fs::temp_sibling(dest);
    stdfs::rename(dest, old.path, ec);
    if (ec) {
      old.path.clear();
      throw Error("failed to replace " + dest.string() + ": " + os_error_text(ec));
    }
  }
  stdfs::rename(home, dest, ec);
  if (ec) {
    // The older copy goes back; should that fail too, it stays aside rather than lost.
    std::error_code back;
    if (!old.path.empty()) stdfs::rename(old.path, dest, back);
    old.path.clear();
    throw Error("failed to move the runtime to " + dest.string() + ": " + os_error_text(ec));
  }
  if (top_is_home) scratch.path.clear();  // it is the runtime now
  return dest / from_home;
}

}  // namespace orv::core::java
