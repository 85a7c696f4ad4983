/*
 * Reads the index and the override list of a Modrinth pack archive, either from a finished file or
 * from the front of one that is still being written. For a finished archive the index is parsed
 * first and a second walk lists the overrides, with or without reading their data. Text taken from
 * a growing archive is provisional until read_overrides_matching has compared it with the finished
 * archive's own index. The functions that return a task run their work through spawn_blocking; the
 * others block the calling thread.
 */
#include "core/modpack/mrpack.hpp"

#include "base/error.hpp"
#include "core/archive/libarchive.hpp"
#include "core/archive/zip_reader.hpp"
#include "core/runtime/blocking.hpp"
#include "platform/utf8_ctype.hpp"
#include "records/json/codec.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

namespace orv::core::modpack {

MrpackIndex parse_mrpack_index(std::string_view text) { return records::json::parse_text<MrpackIndex>(text); }

// The order sets precedence: files of a later folder are listed later, and the last one listed for
// a path is the one written. The trailing '/' keeps "overrides/" from matching a name such as
// "overrides-old/a.txt".
std::vector<std::string> mrpack_override_folders() { return {"overrides/", "client-overrides/"}; }

namespace {

MrpackIndex read_index(const std::filesystem::path& path) {
  archive::ZipReader zip(path);
  if (!zip.find(mrpack_index_name)) throw Error(std::string(archive::entry_not_found));
  return parse_mrpack_index(zip.read_all(max_document_bytes));
}

// A file another thread appends to, as a stream for libarchive: each read waits for bytes
// past those given so far; the stream ends once `ended` is set and nothing more came, or
// at `limit` bytes. When the file was never opened before the end, the complete file is
// read instead.
class GrowingFile {
 public:
  GrowingFile(const std::filesystem::path& path, const std::filesystem::path& complete, const std::atomic<bool>& ended,
              std::uint64_t limit)
      : path_(path), complete_(complete), ended_(ended), limit_(limit) {}
  ~GrowingFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  GrowingFile(const GrowingFile&) = delete;
  GrowingFile& operator=(const GrowingFile&) = delete;

  // The read callback given to archive_read_open, with the GrowingFile as its client data. For
  // libarchive a result of 0 is the end of the stream, so "no bytes yet" must wait inside next()
  // and never be returned.
  static la_ssize_t read(::archive* a, void* self, const void** out) {
    return static_cast<GrowingFile*>(self)->next(a, out);
  }

 private:
  la_ssize_t next(::archive* a, const void** out) {
    for (;;) {
      // Read before the file: bytes written before the end was set are still taken.
      const bool ended = ended_.load(std::memory_order_acquire);
      // Tried again each round until it succeeds, since the file may not exist yet. Once open, the
      // descriptor keeps reading the same file even when that is renamed. A symbolic link as the
      // last path component is refused.
      if (fd_ < 0) fd_ = ::open((ended ? complete_ : path_).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd_ >= 0) {
        if (offset_ >= limit_) return 0;
        // Never asks past the limit: with a limit of 17,825,792 bytes and an offset of 17,825,000,
        // only 792 bytes are requested although the buffer holds 65,536.
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buf_.size(), limit_ - offset_));
        const ssize_t n = ::pread(fd_, buf_.data(), want, static_cast<off_t>(offset_));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          archive_set_error(a, errno, "the archive being downloaded cannot be read");
          return ARCHIVE_FATAL;
        }
        if (n > 0) {
          // The block is lent to libarchive, not copied, and stays intact until the next call
          // refills the buffer.
          offset_ += static_cast<std::uint64_t>(n);
          *out = buf_.data();
          return n;
        }
      }
      if (ended) return 0;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }

  // References, not copies: both paths and the flag must outlive this object.
  const std::filesystem::path& path_;
  const std::filesystem::path& complete_;
  const std::atomic<bool>& ended_;
  const std::uint64_t limit_;
  int fd_ = -1;
  std::uint64_t offset_ = 0;
  std::array<char, 64 * 1024> buf_{};
};

}  // namespace

std::optional<std::string> read_leading_index(const std::filesystem::path& growing, const std::filesystem::path& complete,
                                              const std::atomic<bool>& ended) {
  // Deflate shrinks, so the compressed index fits in this much with its header.
  GrowingFile file(growing, complete, ended, max_leading_index_bytes + (1u << 20));
  // Declared after `file`, so it is destroyed first, while the stream it reads from still exists.
  archive::ReadHandle zip = archive::new_reader();
  // The streamable reader works from the local headers, front to back. The seeking one needs the
  // directory at the end of the archive, which a growing file does not have yet.
  archive_read_support_format_zip_streamable(zip.get());
  platform::ScopedUtf8Ctype utf8;
  if (archive_read_open(zip.get(), &file, nullptr, &GrowingFile::read, nullptr) != ARCHIVE_OK) return std::nullopt;
  archive_entry* entry = nullptr;
  if (archive_read_next_header(zip.get(), &entry) != ARCHIVE_OK || !entry) return std::nullopt;
  if (archive::entry_name(entry) != mrpack_index_name || archive_entry_is_encrypted(entry)) return std::nullopt;
  std::string text;
  std::array<char, 64 * 1024> buf;
  for (;;) {
    const la_ssize_t n = archive_read_data(zip.get(), buf.data(), buf.size());
    if (n < 0) return std::nullopt;  // damaged, or the download ended first
    if (n == 0) return text;
    text.append(buf.data(), static_cast<std::size_t>(n));
    // Checked after the append, so the text can pass the limit by at most one 64 KiB block before
    // it is given up. Exactly 16 MiB is still accepted.
    if (text.size() > max_leading_index_bytes) return std::nullopt;
  }
}

runtime::Task<std::vector<OverrideFile>> read_overrides_matching(std::filesystem::path path, std::string index_text) {
  auto job = [path = std::move(path), index_text = std::move(index_text)] {
    // One walk: the first entry of the index's name is the one every reader takes.
    bool found = false;
    auto overrides = list_override_headers(
        path, mrpack_override_folders(), [&](archive::ZipReader& zip, const archive::ZipEntry& entry) {
          if (found || entry.name != mrpack_index_name) return;
          found = true;
          // The comparison is byte for byte, so even different white space fails. The throw passes
          // through list_override_headers and ends its walk, so no list is answered for an index
          // that does not match.
          if (zip.read_all(max_document_bytes) != index_text)
            throw Error("invalid Zip archive: the index read during the download is not the archive's index");
        });
    if (!found) throw Error(std::string(archive::entry_not_found));
    return overrides;
  };
  co_return co_await runtime::spawn_blocking(job);
}

MrpackContents read_mrpack_index(const std::filesystem::path& path) {
  MrpackContents out;
  out.index = read_index(path);
  out.overrides = list_overrides(path, mrpack_override_folders());
  return out;
}

runtime::Task<MrpackContents> read_mrpack_index_blocking(std::filesystem::path path) {
  auto job = [path = std::move(path)] { return read_mrpack_index(path); };
  co_return co_await runtime::spawn_blocking(job);
}

runtime::Task<MrpackContents> read_mrpack_head_blocking(std::filesystem::path path) {
  auto job = [path = std::move(path)] {
    MrpackContents out;
    out.index = read_index(path);
    out.overrides = list_override_headers(path, mrpack_override_folders());
    return out;
  };
  co_return co_await runtime::spawn_blocking(job);
}

GameAndLoader mrpack_game_and_loader(const MrpackIndex& index) {
  // The order decides when a pack names several loaders: with both "fabric-loader" and "forge" the
  // answer is "fabric".
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> loader_keys{{
      {"fabric-loader", "fabric"},
      {"quilt-loader", "quilt"},
      {"neoforge", "neoforge"},
      {"forge", "forge"},
  }};
  const auto& deps = index.dependencies;
  GameAndLoader out;
  // Must come before the loop, which builds the Forge version from it. With "minecraft" 1.20.1,
  // both "47.2.0" and "1.20.1-47.2.0" end as "1.20.1-47.2.0"; without a game version "47.2.0"
  // stays as it is.
  if (auto it = deps.find("minecraft"); it != deps.end()) out.game_version = it->second;
  out.loader = "vanilla";
  for (auto [key, loader] : loader_keys) {
    auto it = deps.find(std::string(key));
    if (it == deps.end()) continue;
    out.loader = loader;
    std::string version = it->second;
    // The index names Forge by its own number ("47.2.0"); its installers by "1.20.1-47.2.0".
    if (loader == "forge" && !out.game_version.empty() && !version.starts_with(out.game_version + "-"))
      version = out.game_version + "-" + version;
    out.loader_version = std::move(version);
    break;
  }
  return out;
}

bool installed_on_client(const MrpackFile& file) {
  if (file.downloads.empty()) return false;
  // A file without an env is installed, and so is one with any other value, such as "optional";
  // the comparison is exact, including case.
  return !file.env || file.env->client != "unsupported";
}

}  // namespace orv::core::modpack
