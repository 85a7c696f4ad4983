#include "core/download/file_job.hpp"

#include "base/log.hpp"
#include "core/download/digest.hpp"
#include "core/download/errors.hpp"
#include "core/download/manager.hpp"
#include "core/http/error.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

namespace orv::core::download::detail {
namespace {

namespace stdfs = std::filesystem;
using records::DownloadState;

constexpr std::string_view kLog = "orvik_core::download";

std::error_code last_error() { return {errno, std::generic_category()}; }

std::optional<std::uint64_t> length_of(const stdfs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}


void rename_or_throw(const stdfs::path& from, const stdfs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) throw io_error(last_error());
}

class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }

  void open(const stdfs::path& p, int flags) {
    fd_ = ::open(p.c_str(), flags | O_WRONLY | O_CLOEXEC, 0644);
    if (fd_ < 0) throw io_error(last_error());
  }

  // Creates or truncates `p`, making its missing folders first when there are any.
  void create(const stdfs::path& p) {
    fd_ = ::open(p.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    if (fd_ < 0 && errno == ENOENT && p.has_parent_path()) {
      std::error_code ec;
      stdfs::create_directories(p.parent_path(), ec);
      if (ec) throw io_error(ec);
      fd_ = ::open(p.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    }
    if (fd_ < 0) throw io_error(last_error());
  }

  void write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        throw io_error(last_error());
      }
      if (n == 0) throw io_error("failed to write whole buffer");
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  void close() {
    if (fd_ < 0) return;
    const int rc = ::close(std::exchange(fd_, -1));
    if (rc != 0) throw io_error(last_error());
  }

  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Where the bytes already on disk are: the unverified "<dest>.part", or a finished
// file at the destination itself.
enum class Origin { none, part, dest };

struct Answer {
  int status = 0;
  std::string url;              // final address, for the status error text
  bool appended = false;        // 206 onto bytes already on disk
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
  std::string streamed_sha1;    // of the bytes this answer wrote
};

class Job {
 public:
  Job(const http::HttpClient& http, const records::DownloadTask& task, const ProgressSender& progress,
      std::string& scratch, SkipChecks* checks)
      : http_(http),
        task_(task),
        progress_(progress),
        scratch_(scratch),
        checks_(checks) {}

  void run() {
    const stdfs::path& dest = task_.dest;
    const std::optional<FileStamp> stamp = stamp_of(dest);
    const std::optional<std::uint64_t> at_dest = stamp ? std::optional(stamp->size) : length_of(dest);
    if (task_.expected_sha1 && stamp && holds_expected(*stamp)) {
      log::debug(kLog, "skip (sha1 ok): {}", dest.native());
      emit(DownloadState::skipped, 0, std::nullopt);
      return;
    }
    // Missing folders are made when the file is first opened (see File::create).

    part_ = dest.native() + ".part";
    Origin from = Origin::none;
    std::uint64_t have = 0;
    if (auto n = length_of(part_)) {
      from = Origin::part;
      have = *n;
    } else if (at_dest) {
      from = Origin::dest;
      have = *at_dest;
    }
    emit(DownloadState::downloading, have, std::nullopt);
    Answer answer = transfer(have, from);
    if (answer.status == 416 && have != 0) {
      std::optional<Answer> again = after_416(have, from);
      if (!again) return;
      answer = std::move(*again);
    }
    if (answer.status >= 400 && answer.status < 600)
      throw download_failed(http::display_url(task_.url) + ": " +
                            http::HttpError::status_error(answer.status, answer.url).what());
    finish(answer);
  }

 private:
  void emit(DownloadState state, std::uint64_t downloaded, std::optional<std::uint64_t> total) const {
    if (!progress_) return;
    progress_.send_blocking(records::DownloadProgress{task_.url, task_.dest, {state, {}}, downloaded, total});
  }

  bool holds_expected(const FileStamp& stamp) const {
    if (checks_)
      if (const std::optional<bool> known = checks_->take(task_.dest, *task_.expected_sha1, stamp)) return *known;
    return sha1_matches(task_.dest);
  }

  bool sha1_matches(const stdfs::path& p) const {
    try {
      return hash_file_hex(p, DigestKind::sha1, scratch_) == *task_.expected_sha1;
    } catch (const Error&) {
      return false;
    }
  }

  const stdfs::path& file_of(Origin from) const { return from == Origin::part ? part_ : task_.dest; }

  // One GET, from byte `have` when it is not 0. A success writes its body to
  // "<dest>.part"; an error status or 416 leaves the files alone.
  Answer transfer(std::uint64_t have, Origin from) {
    http::Request request = http::Request::get(task_.url);
    request.receive_buffer = DownloadManager::receive_buffer;
    if (have != 0) request.range_from(have);

    Answer answer;
    File file;
    std::optional<Digest> sha1;
    bool head_seen = false;

    http::StreamHandler handler;
    handler.on_head = [&](const http::ResponseHead& head) {
      head_seen = true;
      answer.status = head.status;
      answer.url = head.url;
      if (head.is_error()) return true;  // the body is not kept
      const bool partial = head.status == 206;
      answer.appended = partial && have != 0;
      answer.total = head.content_length();
      if (answer.total && partial) *answer.total += have;
      if (answer.appended) {
        if (from == Origin::dest) rename_or_throw(task_.dest, part_);
        file.open(part_, O_APPEND);
      } else {
        file.create(part_);
      }
      answer.downloaded = partial ? have : 0;
      if (task_.expected_sha1 && !answer.appended) sha1.emplace(DigestKind::sha1);
      return true;
    };
    // Body bytes gather into one chunk of up to chunk_size: one write, one digest step
    // and one record per chunk, however small the pieces the socket gives.
    std::string& chunk = scratch_;
    chunk.clear();
    chunk.reserve(DownloadManager::chunk_size);
    auto flush = [&] {
      if (chunk.empty()) return;
      if (sha1) sha1->update(chunk);
      file.write_all(chunk);
      answer.downloaded += chunk.size();
      chunk.clear();
      emit(DownloadState::downloading, answer.downloaded, answer.total);
    };
    handler.on_chunk = [&](std::string_view piece) {
      if (!file.is_open()) return true;
      chunk.append(piece);
      if (chunk.size() >= DownloadManager::chunk_size) flush();
      return true;
    };

    try {
      http_.stream(request, handler);
    } catch (const http::HttpError& e) {
      if (head_seen && answer.status >= 400 && answer.status < 600) return answer;
      if (head_seen) {
        flush();  // what arrived stays, for the next call to resume
        throw download_failed(std::string("stream: ") + e.what());
      }
      throw http_error(e);
    }
    flush();
    file.close();
    if (sha1) answer.streamed_sha1 = sha1->hex();
    return answer;
  }

  // The server says the bytes on disk already cover the whole file. Nothing (the file
  // was accepted) or the answer of a second request from byte 0.
  std::optional<Answer> after_416(std::uint64_t have, Origin from) {
    const stdfs::path& existing = file_of(from);
    const std::string shown = http::display_url(task_.url);
    if (!task_.expected_sha1) {
      if (task_.expected_sha256 && hash_file_hex(existing, DigestKind::sha256, scratch_) != *task_.expected_sha256) {
        log::warn(kLog, "416 + sha256 mismatch for {}, deleting and retrying", shown);
      } else {
        log::debug(kLog, "416 + no sha1 for {}, treating as complete", shown);
        if (from == Origin::part) rename_or_throw(part_, task_.dest);
        emit(DownloadState::skipped, have, have);
        return std::nullopt;
      }
    } else {
      log::warn(kLog, "416 + sha1 mismatch for {}, deleting and retrying", shown);
    }
    ::unlink(existing.c_str());
    return transfer(0, Origin::none);
  }

  // Checks the written "<dest>.part" and moves it into place.
  void finish(const Answer& answer) {
    emit(DownloadState::verifying, answer.downloaded, answer.total);
    if (task_.expected_sha1) {
      const std::string actual = answer.appended ? hash_file_hex(part_, DigestKind::sha1, scratch_) : answer.streamed_sha1;
      if (actual != *task_.expected_sha1) reject(*task_.expected_sha1, actual);
    }
    if (task_.expected_sha256) {
      const std::string actual = hash_file_hex(part_, DigestKind::sha256, scratch_);
      if (actual != *task_.expected_sha256) reject(*task_.expected_sha256, actual);
    }
    rename_or_throw(part_, task_.dest);
    emit(DownloadState::complete, answer.downloaded, answer.total);
  }

  [[noreturn]] void reject(const std::string& expected, const std::string& actual) const {
    ::unlink(part_.c_str());
    throw checksum_mismatch(task_.dest, expected, actual);
  }

  const http::HttpClient& http_;
  const records::DownloadTask& task_;
  const ProgressSender& progress_;
  std::string& scratch_;
  SkipChecks* checks_;
  stdfs::path part_;  // "<dest>.part", set once the skip test has failed
};

}  // namespace

void run_file_job(const http::HttpClient& http, const records::DownloadTask& task, const ProgressSender& progress,
                  std::string& scratch, SkipChecks* checks) {
  Job(http, task, progress, scratch, checks).run();
}

}  // namespace orv::core::download::detail
