/*
 * Packs an instance into a zip and builds a new instance from one. Export lists the files first,
 * so the progress total is known, then streams them into a temporary file that takes the
 * destination's name at the end. Import walks the archive twice: the first pass reads the instance
 * file and adds up the stated sizes, the second unpacks into a scratch folder. Only then does
 * place_import insert the database row and rename the scratch folder to its final name. On failure
 * the temporary file or scratch folder is removed before the error goes on to the caller.
 */
#include "core/instance/archive.hpp"

#include "base/error.hpp"
#include "base/file_inside.hpp"
#include "base/fs.hpp"
#include "base/log.hpp"
#include "base/os_error.hpp"
#include "base/text.hpp"
#include "core/archive/zip_reader.hpp"
#include "core/instance/folders.hpp"
#include "core/instance/names.hpp"
#include "core/instance/record.hpp"
#include "core/instance/steps.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/blocking_fs.hpp"
#include "db/queries/instance.hpp"
#include "records/json/write.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

namespace orv::core::instance {

namespace {

using runtime::Task;

constexpr const char* kLog = "orvik_core::instance";
// Size of the one buffer that add_file fills again and again, so memory use does not grow with the
// size of the files.
constexpr std::size_t kBlock = 256 * 1024;

Error file_error(std::string_view what, const stdfs::path& path, int code) {
  return Error(fmt::format("{} {}: {}", what, path.string(), os_error_text(code)));
}

std::string inside_text(const stdfs::path& dest) {
  return "Das Archiv kann nicht im Ordner der Instance selbst gespeichert werden: " + dest.string();
}

std::string too_large_text(std::uint64_t max_bytes) {
  return fmt::format("Das Archiv ergibt entpackt mehr als {} Bytes", max_bytes);
}

// An empty sink is allowed and means that nobody watches. The sink runs on the thread that packs
// or unpacks, so a slow one holds up the work.
void report(const ArchiveProgressSink& progress, std::uint64_t current, std::uint64_t total) {
  if (progress) progress(records::ArchiveProgress{current, total});
}

// ---- export ----

// One entry of an export below the instance folder.
struct Item {
  std::string name;  // '/' between parts; a folder's ends in '/'
  stdfs::path path;
  bool directory = false;
  // Used for folders only: add_file takes a file's time from the opened file, together with its
  // size.
  std::time_t mtime = 0;
  // Holds the 07777 bits that lstat gave; ZipOut::begin keeps only 0777 of them, so setuid, setgid
  // and sticky bits do not reach the archive.
  mode_t mode = 0;
};

// Declared ahead because collect and collect_children call each other, one folder level per round.
void collect(const stdfs::path& path, const std::string& name, std::vector<Item>& out);

// The folder `path` (archive name `name`, without its '/') with everything in it. Links
// and other special files are left out: only what lies in the folder itself is exported.
void collect_children(const stdfs::path& dir, const std::string& name, std::vector<Item>& out) {
  std::vector<std::string> children;
  std::error_code ec;
  for (stdfs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    children.push_back(it->path().filename().string());
  if (ec) throw Error(fmt::format("failed to read folder {}: {}", dir.string(), os_error_text(ec)));
  // A directory is read in no fixed order; sorting gives the same tree the same order of entries
  // every time.
  std::sort(children.begin(), children.end());
  for (const auto& child : children) collect(dir / child, name + "/" + child, out);
}

void collect(const stdfs::path& path, const std::string& name, std::vector<Item>& out) {
  struct stat st {};
  // lstat looks at a link itself, not at its target, so a link ends in the last branch below
  // instead of pulling in files from elsewhere.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return;  // gone meanwhile
    throw file_error("failed to read", path, errno);
  }
  // The zip's names are written as UTF-8, so another encoding cannot be stored. For a folder this
  // returns before its children are read, so everything in it is left out too.
  if (!orv::text::is_utf8(name)) {
    log::warn(kLog, "export: left out {}: its name is not UTF-8", path.string());
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    // The folder goes in before its children, so its entry comes ahead of what lies in it.
    out.push_back({name + "/", path, true, st.st_mtime, static_cast<mode_t>(st.st_mode & 07777)});
    collect_children(path, name, out);
  } else if (S_ISREG(st.st_mode)) {
    out.push_back({name, path, false, st.st_mtime, static_cast<mode_t>(st.st_mode & 07777)});
  } else {
    log::warn(kLog, "export: left out {}: not a file or folder", path.string());
  }
}

struct WriteFree {
  void operator()(::archive* a) const { archive_write_free(a); }
};

// A zip written through libarchive to a descriptor it does not own: closing or freeing the archive
// leaves `fd` open, so the caller can flush and close it. Each entry takes begin, then write up to
// the stated size, then end_entry. close comes once after the last entry, because it writes the
// zip's central directory.
class ZipOut {
 public:
  ZipOut(int fd, const stdfs::path& dest) : a_(archive_write_new()), dest_(dest) {
    if (!a_) throw Error(fmt::format("failed to write {}: {}", dest.string(), os_error_text(ENOMEM)));
    check(archive_write_set_format_zip(a_.get()));
    // Level 1: instance folders are mostly jars and worlds, which are compressed already.
    check(archive_write_set_options(a_.get(), "zip:compression=deflate,zip:compression-level=1,zip:hdrcharset=UTF-8"));
    check(archive_write_set_bytes_per_block(a_.get(), 64 * 1024));
    // A last block of 1 byte turns padding off, so the file ends where the zip's data ends.
    check(archive_write_set_bytes_in_last_block(a_.get(), 1));
    check(archive_write_open_fd(a_.get(), fd));
  }

  void begin(const std::string& name, bool directory, std::uint64_t size, std::time_t mtime, mode_t mode) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname_utf8(entry.get(), name.c_str());
    archive_entry_set_filetype(entry.get(), directory ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry.get(), mode & 0777);
    // The size goes into the header ahead of the data, so the writes that follow have to deliver
    // exactly this many bytes.
    archive_entry_set_size(entry.get(), directory ? 0 : static_cast<la_int64_t>(size));
    archive_entry_set_mtime(entry.get(), mtime, 0);
    check(archive_write_header(a_.get(), entry.get()));
  }

  void write(const char* data, std::size_t size) {
    // One call may take fewer bytes than offered: of 100 bytes with 60 taken, the next round
    // offers the other 40. A result of 0 counts as a failure, since the loop would otherwise never
    // end.
    while (size > 0) {
      la_ssize_t n = archive_write_data(a_.get(), data, size);
      if (n <= 0) fail();
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }

  void end_entry() { check(archive_write_finish_entry(a_.get())); }
  void close() {
    check(archive_write_close(a_.get()));
    // `a_` is empty from here on, so no other method may be called after close.
    a_.reset();
  }

 private:
  void check(int r) {
    // libarchive's codes fall as trouble grows: a warning (-20) passes, ARCHIVE_FAILED (-25) and
    // ARCHIVE_FATAL (-30) throw.
    if (r < ARCHIVE_WARN) fail();
  }
  [[noreturn]] void fail() {
    const char* text = archive_error_string(a_.get());
    throw Error(fmt::format("failed to write {}: {}", dest_.string(), text ? text : "archive error"));
  }

  std::unique_ptr<::archive, WriteFree> a_;
  stdfs::path dest_;
};

// The file's bytes as one entry; left out when it went away before it was opened.
void add_file(ZipOut& zip, const Item& item, std::vector<char>& buf) {
  // The path may have been replaced by a link since collect saw it; with O_NOFOLLOW the open then
  // fails instead of reading the link's target.
  int fd = ::open(item.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      log::warn(kLog, "export: {} went away before it was written", item.path.string());
      return;
    }
    throw file_error("failed to read", item.path, errno);
  }
  // Closes the descriptor on every way out, including an exception from the zip.
  std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { ::close(*f); });
  struct stat st {};
  // Type and size are asked of the opened file, not taken from collect's earlier look, because the
  // header has to match the bytes read below.
  if (::fstat(fd, &st) != 0) throw file_error("failed to read", item.path, errno);
  if (!S_ISREG(st.st_mode)) return;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  zip.begin(item.name, false, size, st.st_mtime, item.mode);
  // Exactly the size in the header: a file that grows meanwhile is cut there.
  std::uint64_t left = size;
  while (left > 0) {
    ssize_t n = ::read(fd, buf.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, buf.size())));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw file_error("failed to read", item.path, errno);
    }
    // The header already promises `size` bytes, so a file that ends early cannot become a whole
    // entry, and the export fails.
    if (n == 0) throw Error(fmt::format("failed to read {}: the file got shorter while it was exported", item.path.string()));
    zip.write(buf.data(), static_cast<std::size_t>(n));
    left -= static_cast<std::uint64_t>(n);
  }
  zip.end_entry();
}

// ---- import ----

// The reader's failures at opening name either the file or the archive.
Error open_failure(const Error& e) {
  std::string_view text = e.what();
  const bool archive = text.starts_with("invalid Zip archive: ") || text.starts_with("unsupported Zip archive: ");
  return Error((archive ? "ZIP lesen: " : "Archiv öffnen: ") + std::string(text));
}

// Stops at UINT64_MAX instead of wrapping round; a wrapped sum of huge stated sizes could look
// small and pass import's limit.
std::uint64_t add_saturated(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// The entry's path below the new folder, or nothing (logged) when it is skipped.
std::optional<std::string> unpack_path(const archive::ZipEntry& entry) {
  if (entry.link) {
    log::warn(kLog, "import: left out the link {:?}", entry.name);
    return std::nullopt;
  }
  // A folder's trailing separators go first, so "mods/" is checked as "mods".
  std::string_view name = entry.name;
  while (entry.directory && !name.empty() && (name.back() == '/' || name.back() == '\\')) name.remove_suffix(1);
  auto rel = fs::checked_relative(name);
  if (!rel) log::warn(kLog, "import: left out {:?}: its path leaves the instance folder", entry.name);
  return rel;
}

// A clash is recognised by its message alone: place_import tries the next name only when the
// insert throws exactly name_clash_text(name), and gives up on any other exception.
bool is_clash(const std::exception_ptr& failed, const std::string& name) {
  try {
    std::rethrow_exception(failed);
  } catch (const Error& e) {
    return std::string_view(e.what()) == name_clash_text(name);
  } catch (...) {
    return false;
  }
}

// Records `instance` under the first free name of its own and "<name> (n)", writes its
// instance file into `scratch` and renames that into place as the instance folder.
Task<void> place_import(InstanceContext ctx, records::Instance& instance, const stdfs::path& scratch) {
  // Kept apart because instance.name is overwritten in each round. Numbering starts from this one,
  // so "World" is followed by "World (2)" and "World (3)", not by "World (2) (2)".
  const std::string base = instance.name;
  for (;;) {
    std::function<std::string(int)> numbered = [&base](int n) {
      return n == 1 ? base : base + " (" + std::to_string(n) + ")";
    };
    instance.name = co_await first_free_name(ctx.db, ctx.data_dir, std::move(numbered));
    const db::InstanceRow row = row_from_instance(instance);
    auto insert = write_row(ctx.db, row, db::db_insert_instance);
    auto failed = co_await failure_of(std::move(insert));
    if (!failed) break;
    // Another call took the name meanwhile: the next one.
    if (!is_clash(failed, instance.name)) std::rethrow_exception(failed);
  }

  const stdfs::path dir = instance_dir(ctx.data_dir, instance.name);
  // Made after the loop, since the file has to carry the name that was finally recorded.
  const std::string text = instance_file_text(instance);
  auto move = [&] {
    fs::write_atomic(scratch / instance_file_name, text);
    // A folder that has turned up under this name since the check makes the rename fail instead of
    // being replaced. The row is then deleted again, while the scratch folder is left for
    // import_instance to remove.
    fs::rename_no_replace(scratch, dir);
  };
  auto moved = runtime::file_job(move);
  if (auto failed = co_await failure_of(std::move(moved))) {
    co_await delete_row_quietly(ctx.db, instance.id);
    std::rethrow_exception(failed);
  }
}

}  // namespace

std::uint64_t default_unpack_limit(std::uint64_t archive_bytes) {
  constexpr std::uint64_t floor = 1ull << 30;
  // An archive of 5 MiB scales to 500 MiB and so gets the 1 GiB floor; one of 20 MiB scales to
  // 2000 MiB, which is above it. A size whose hundredfold would overflow gets the largest value
  // instead.
  const std::uint64_t scaled = archive_bytes > UINT64_MAX / 100 ? UINT64_MAX : archive_bytes * 100;
  return std::max(floor, scaled);
}

namespace blocking {

void write_instance_archive(const stdfs::path& dir, std::string_view instance_file, const stdfs::path& dest,
                            const ArchiveProgressSink& progress) {
  std::vector<Item> items;
  for (auto folder : archive_folders) {
    const stdfs::path path = dir / folder;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;
      throw file_error("failed to read", path, errno);
    }
    // lstat does not follow links, so an archive folder that is itself a link is left out here
    // with everything behind it.
    if (!S_ISDIR(st.st_mode)) {
      log::warn(kLog, "export: left out {}: not a folder", path.string());
      continue;
    }
    collect(path, std::string(folder), items);
  }
  // One more than the listed items, for the instance file that is written first.
  const std::uint64_t total = items.size() + 1;
  report(progress, 0, total);

  const stdfs::path tmp = fs::temp_sibling(dest);
  // O_EXCL refuses a name that already exists, so no other file is overwritten. Lying beside
  // `dest`, the file can later be renamed over it within one file system.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) throw file_error("failed to write", dest, errno);
  try {
    ZipOut zip(fd, dest);
    zip.begin(std::string(instance_file_name), false, instance_file.size(), std::time(nullptr), 0644);
    zip.write(instance_file.data(), instance_file.size());
    zip.end_entry();
    std::uint64_t done = 1;
    report(progress, done, total);

    std::vector<char> buf(kBlock);
    for (const auto& item : items) {
      if (item.directory) {
        zip.begin(item.name, true, 0, item.mtime, item.mode);
        zip.end_entry();
      } else {
        add_file(zip, item, buf);
      }
      // Counted even when add_file left the file out, so the progress still reaches `total`.
      report(progress, ++done, total);
    }
    zip.close();
    // Flushed before the rename, so the destination's name does not come to stand for data that
    // has not reached the disk.
    if (::fsync(fd) != 0) throw file_error("failed to write", dest, errno);
    const int closing = fd;
    // Cleared before the close, because the descriptor counts as given up even when close reports
    // an error. The catch block would otherwise close the same number again, which may belong to
    // another file by then.
    fd = -1;
    if (::close(closing) != 0) throw file_error("failed to write", dest, errno);
    // rename replaces a file or a link at the destination; it never writes through it.
    if (::rename(tmp.c_str(), dest.c_str()) != 0) throw file_error("failed to write", dest, errno);
  } catch (...) {
    // Unwinding has already destroyed the ZipOut, so the archive is freed before its descriptor is
    // closed.
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
}

ArchiveSummary read_archive_summary(const stdfs::path& path) {
  // Held in an optional so that the constructor runs inside a try of its own: open_failure words
  // the errors at opening, while later ones get "ZIP lesen: ".
  std::optional<archive::ZipReader> zip;
  try {
    zip.emplace(path);
  } catch (const Error& e) {
    throw open_failure(e);
  }
  ArchiveSummary out;
  std::optional<std::string> file;
  for (;;) {
    std::optional<archive::ZipEntry> entry;
    try {
      entry = zip->next();
    } catch (const Error& e) {
      throw Error(std::string("ZIP lesen: ") + e.what());
    }
    if (!entry) break;
    ++out.entries;
    if (!entry->directory && !entry->link) out.stated_bytes = add_saturated(out.stated_bytes, entry->size);
    // The name must match exactly, so an instance.toml in a sub-folder does not count; of several
    // matches the first one wins.
    if (!file && !entry->directory && !entry->link && entry->name == instance_file_name) {
      try {
        file = zip->read_all(max_archive_file_bytes);
      } catch (const Error& e) {
        throw Error(std::string("instance.toml lesen: ") + e.what());
      }
    }
  }
  if (!file) throw Error(std::string(no_instance_file_text));
  try {
    out.instance = instance_from_file_text(*file);
    // The name comes from the archive and will become a folder's name, so it is checked before
    // anything is unpacked.
    check_instance_name(out.instance.name);
  } catch (const Error& e) {
    throw Error(std::string("instance.toml lesen: ") + e.what());
  }
  struct stat st {};
  // When stat fails, archive_bytes stays 0 and the default limit falls back to its 1 GiB floor.
  if (::stat(path.c_str(), &st) == 0) out.archive_bytes = static_cast<std::uint64_t>(st.st_size);
  return out;
}

void unpack_instance_archive(const stdfs::path& path, const stdfs::path& target, std::uint64_t entries,
                             std::uint64_t max_bytes, const ArchiveProgressSink& progress) {
  archive::ZipReader zip(path);
  std::uint64_t done = 0;
  std::uint64_t unpacked = 0;
  report(progress, 0, entries);
  while (auto entry = zip.next()) {
    // The archive's instance file is passed over because place_import writes a new one with the
    // new id and name.
    auto rel = entry->name == instance_file_name ? std::nullopt : unpack_path(*entry);
    if (rel && entry->directory) {
      fs::make_dirs_inside(target, *rel);
    } else if (rel) {
      // `unpacked` is never above `max_bytes` here, so the subtraction cannot wrap. With a limit
      // of 100 and 70 bytes out, an entry that states 31 fails before its file is made.
      if (entry->size > max_bytes - unpacked) throw Error(too_large_text(max_bytes));
      // Not flushed one by one: until the folder is renamed into place, nothing refers to it.
      fs::FileInside out(target, *rel, fs::Flush::skip);
      zip.read([&](std::string_view block) {
        // Counted as the bytes come, whatever size the entry states, and before the write, so the
        // block that crosses the limit is not written.
        unpacked += block.size();
        if (unpacked > max_bytes) throw Error(too_large_text(max_bytes));
        out.write(block);
      });
      out.commit();
    }
    ++done;
    // The archive is opened anew for this pass; should it now hold more entries than were counted,
    // the total grows along with `done` instead of falling behind it.
    report(progress, done, std::max(done, entries));
  }
}

}  // namespace blocking

Task<void> export_instance(InstanceContext ctx, std::string id, std::string dest_path, ArchiveProgressSink progress) {
  const db::InstanceRow row = co_await get_row(ctx.db, id);
  std::string text;
  try {
    // The exported text comes from the database row, not from the instance.toml in the folder.
    text = instance_file_text(instance_from_row(row));
  } catch (const std::exception& e) {
    throw Error(std::string("TOML serialisieren: ") + e.what());
  }
  const stdfs::path dir = instance_dir(ctx.data_dir, row.name);
  const stdfs::path dest(dest_path);
  auto job = [&] {
    try {
      if (fs::is_inside(dir, dest)) throw Error(inside_text(dest));
      blocking::write_instance_archive(dir, text, dest, progress);
    } catch (const Error&) {
      throw;
    } catch (const std::exception& e) {
      throw Error(std::string("Export-Thread: ") + e.what());
    }
  };
  co_await runtime::spawn_blocking(job);
}

Task<records::Instance> import_instance(InstanceContext ctx, std::string src_path, ArchiveProgressSink progress,
                                        ImportOptions options) {
  const stdfs::path src(src_path);
  auto read = [&] {
    try {
      return blocking::read_archive_summary(src);
    } catch (const Error&) {
      throw;
    } catch (const std::exception& e) {
      throw Error(std::string("Import: ") + e.what());
    }
  };
  const blocking::ArchiveSummary summary = co_await runtime::spawn_blocking(read);
  const std::uint64_t limit =
      options.max_unpacked_bytes ? options.max_unpacked_bytes : default_unpack_limit(summary.archive_bytes);
  // Checked before anything is made on disk; unpacking then counts the real bytes against the same
  // limit.
  if (summary.stated_bytes > limit) throw Error("Entpacken: " + too_large_text(limit));

  // Unpacked beside the instance folders under a hidden name, renamed once whole.
  const stdfs::path scratch = fs::temp_sibling(instances_dir(ctx.data_dir) / "import");
  auto unpack = [&] {
    try {
      // Also makes the usual sub-folders, since an archive written by export has no screenshots,
      // logs or natives.
      blocking::create_instance_dir(scratch);
      blocking::unpack_instance_archive(src, scratch, summary.entries, limit, progress);
    } catch (const std::exception& e) {
      throw Error(std::string("Entpacken: ") + e.what());
    }
  };
  records::Instance instance = summary.instance;
  // The fields not set here, such as the memory sizes, come over from the archive. The id is new
  // because the original may live in the same database, and the icon is reset because export packs
  // no icon file from the instance's top folder.
  instance.id = records::Uuid::random_v4().to_string();
  instance.playtime_seconds = 0;
  instance.icon = "default";
  instance.created_at = now_text();

  auto unpacked = runtime::spawn_blocking(unpack);
  // co_await is not allowed inside a catch block, so failure_of hands the exception over as a
  // value and the cleanup below can wait for the pool before it is thrown on.
  std::exception_ptr failed = co_await failure_of(std::move(unpacked));
  if (!failed) {
    auto placed = place_import(ctx, instance, scratch);
    failed = co_await failure_of(std::move(placed));
  }
  if (failed) {
    auto discard = [&] {
      std::error_code ec;
      // A failure to remove the folder is only logged, so the caller gets the error that stopped
      // the import.
      stdfs::remove_all(scratch, ec);
      if (ec) log::warn(kLog, "import: scratch folder {} not removed: {}", scratch.string(), ec.message());
    };
    co_await runtime::spawn_blocking(discard);
    std::rethrow_exception(failed);
  }
  co_return instance;
}

}  // namespace orv::core::instance
