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
#include <chrono>
#include <cstdint>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace orv::core::download {
namespace {

namespace stdfs = std::filesystem;
using records::DownloadState;

constexpr std::string_view kLog = "orvik_core::download";

std::error_code last_error() { return {errno, std::generic_category()}; }

void rename_or_throw(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) throw io_error(last_error());
}

// Moves a file this job did not just write itself into place: only a regular file (never
// a link left there) is moved.
void rename_regular(const std::string& from, const std::string& to) {
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) throw io_error(last_error());
  if (!S_ISREG(st.st_mode)) throw io_error(from + " is not a regular file");
  rename_or_throw(from, to);
}

// Whether `p` is a regular file itself, not a link to one.
bool is_plain_file(const stdfs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "<dest>.part", opened only as the regular file this job writes: links are never
// followed.
class PartFile {
 public:
  PartFile() = default;
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Opens the partial file on disk to add to it.
  void append(const std::string& p) {
    fd_ = ::open(p.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) throw io_error(last_error());
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw io_error(last_error());
    if (!S_ISREG(st.st_mode)) throw io_error(p + " is not a regular file");
  }

  // A new, empty file at `p` in place of whatever was there (a link is removed, not
  // followed), making its missing folders first when there are any.
  void create(const std::string& p) {
    constexpr int flags = O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC;
    fd_ = ::open(p.c_str(), flags, 0644);
    if (fd_ < 0 && errno == EEXIST) {
      if (::unlink(p.c_str()) != 0 && errno != ENOENT) throw io_error(last_error());
      fd_ = ::open(p.c_str(), flags, 0644);
    } else if (fd_ < 0 && errno == ENOENT && stdfs::path(p).has_parent_path()) {
      std::error_code ec;
      stdfs::create_directories(stdfs::path(p).parent_path(), ec);
      if (ec) throw io_error(ec);
      fd_ = ::open(p.c_str(), flags, 0644);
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

// Whether a 206 answer carries the rest of the file from byte `have`: its range starts
// there and, when the answer names the file's size, runs to its end; a length it
// gives agrees with the range.
bool continues_at(const http::ResponseHead& head, std::uint64_t have) {
  const std::optional<http::ContentRange> range = head.content_range();
  if (!range || !range->first || !range->last || *range->first != have) return false;
  if (range->total && *range->last + 1 != *range->total) return false;
  const std::optional<std::uint64_t> length = head.content_length();
  return !length || *length == *range->last - *range->first + 1;
}

// Where the bytes already on disk are: the unverified "<dest>.part", or a finished
// file at the destination itself.
enum class Origin { none, part, dest };

struct Answer {
  int status = 0;
  std::string url;              // final address, for the status error text
  bool appended = false;        // 206 onto bytes already on disk
  bool foreign_range = false;   // a 206 that does not continue the bytes on disk; nothing written
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
  std::string streamed_sha1;    // of the bytes this answer wrote
};

struct Mismatch {
  std::string expected;
  std::string actual;
};

class Job {
 public:
  Job(const http::HttpClient& http, Destinations& destinations, const records::DownloadTask& task,
      const ProgressSender& progress, std::string& scratch, SkipChecks* checks)
      : http_(http),
        destinations_(destinations),
        task_(task),
        progress_(progress),
        scratch_(scratch),
        checks_(checks) {}

  void run() {
    const stdfs::path& dest = task_.dest;
    if (dest.native().ends_with(part_suffix))
      throw download_failed(dest.string() + ": a destination may not end in \"" + std::string(part_suffix) + "\"");
    // Another task writing this destination finishes first; then this one tests it.
    const Destinations::Claim claim(destinations_, dest);

    const std::optional<FileStamp> stamp = stamp_of(dest);
    if (task_.expected_sha1 && stamp && holds_expected(*stamp)) {
      log::debug(kLog, "skip (sha1 ok): {}", dest.native());
      emit(DownloadState::skipped, 0, std::nullopt);
      return;
    }
    // Missing folders are made when the file is first opened (see PartFile::create).

    part_ = dest.native() + std::string(part_suffix);
    Origin from = Origin::none;
    std::uint64_t have = 0;
    struct stat st {};
    if (::lstat(part_.c_str(), &st) == 0) {
      if (S_ISREG(st.st_mode)) {
        from = Origin::part;
        have = static_cast<std::uint64_t>(st.st_size);
      } else if (!S_ISDIR(st.st_mode)) {
        log::warn(kLog, "removing {}: not a regular file", part_);
        ::unlink(part_.c_str());
      }
    }
    // A link at the destination is replaced, never added to.
    if (from == Origin::none && stamp && is_plain_file(dest)) {
      from = Origin::dest;
      have = stamp->size;
    }
    // Held: a small file's records then all reach the queue in one hand-over.
    hold(DownloadState::downloading, have, std::nullopt);
    std::optional<Answer> answer = fetch(have, from);
    if (!answer) return;  // a 416 accepted the bytes on disk

    verifying(*answer);
    std::optional<Mismatch> bad = mismatch(*answer);
    if (bad && answer->appended) {
      // The bytes on disk were wrong before the resume: once more, whole.
      log::warn(kLog, "{} failed its check after a resume, fetching it whole", dest.native());
      ::unlink(part_.c_str());
      answer = whole();
      verifying(*answer);
      bad = mismatch(*answer);
    }
    if (bad) {
      ::unlink(part_.c_str());
      release();
      throw checksum_mismatch(dest, bad->expected, bad->actual);
    }
    rename_or_throw(part_, dest.native());  // the regular file written above (PartFile)
    emit(DownloadState::complete, answer->downloaded, answer->total);
  }

  // Sends the records held back; also when the job ends with an error.
  void release() {
    if (held_count_ == 0) return;
    progress_.send_blocking(std::span(held_.data(), std::exchange(held_count_, 0)));
  }

 private:
  void emit(DownloadState state, std::uint64_t downloaded, std::optional<std::uint64_t> total) {
    hold(state, downloaded, total);
    release();
  }

  // A record that goes with the next one sent, or on its own once it has waited
  // hold_limit: the first "downloading", the last of a body and the "verifying" that
  // follows it come moments before the outcome for most files, so a small file's
  // records reach the queue in one hand-over.
  void hold(DownloadState state, std::uint64_t downloaded, std::optional<std::uint64_t> total) {
    if (!progress_) return;
    if (held_count_ == held_.size()) release();
    if (held_count_ == 0) held_since_ = std::chrono::steady_clock::now();
    held_[held_count_++] = records::DownloadProgress{task_.url, task_.dest, {state, {}}, downloaded, total};
  }

  // Called while a transfer runs: records held too long go out.
  void release_if_late() {
    if (held_count_ != 0 && std::chrono::steady_clock::now() - held_since_ >= hold_limit) release();
  }

  // "verifying", sent at once when the check reads the file again (a resumed body, a
  // SHA-256): that may take a while. A body's SHA-1 is known as soon as it has arrived.
  void verifying(const Answer& answer) {
    hold(DownloadState::verifying, answer.downloaded, answer.total);
    if (task_.expected_sha256 || (task_.expected_sha1 && answer.appended)) release();
  }

  bool holds_expected(const FileStamp& stamp) const {
    if (checks_)
      if (const std::optional<bool> known = checks_->take(task_.dest, *task_.expected_sha1, stamp)) return *known;
    return digest_matches(task_.dest, DigestKind::sha1, *task_.expected_sha1);
  }

  bool digest_matches(const stdfs::path& p, DigestKind kind, const std::string& expected) const {
    try {
      return hash_file_hex(p, kind, scratch_) == expected;
    } catch (const Error&) {
      return false;
    }
  }

  // The address as errors and logs show it.
  std::string shown() const { return http::display_url(task_.url); }

  const std::string& file_of(Origin from) const { return from == Origin::part ? part_ : task_.dest.native(); }

  void check_status(const Answer& answer) const {
    if (answer.status >= 400 && answer.status < 600)
      throw download_failed(shown() + ": " + http::HttpError::status_error(answer.status, answer.url).what());
  }

  // The answer to a request from byte `have` of the bytes on disk, ready to verify, or
  // nothing when a 416 accepted them as they are.
  std::optional<Answer> fetch(std::uint64_t have, Origin from) {
    if (have == 0) return whole();
    Answer answer = transfer(have, from);
    if (answer.foreign_range) {
      log::warn(kLog, "partial answer for {} does not continue the {} bytes on disk, fetching the whole file", shown(),
                have);
      ::unlink(file_of(from).c_str());
      return whole();
    }
    if (answer.status == 416) return after_416(have, from);
    check_status(answer);
    return answer;
  }

  // The answer to a request without Range.
  Answer whole() {
    Answer answer = transfer(0, Origin::none);
    if (answer.foreign_range) throw download_failed(shown() + ": partial answer (206) that is not the whole file");
    check_status(answer);
    return answer;
  }

  // One GET, from byte `have` when it is not 0. A success writes its body to
  // "<dest>.part"; an error status, a 416 or a 206 that does not continue the bytes on
  // disk leaves the files alone.
  Answer transfer(std::uint64_t have, Origin from) {
    http::Request request = http::Request::get(task_.url);
    request.receive_buffer = DownloadManager::receive_buffer;
    if (have != 0) request.range_from(have);

    Answer answer;
    PartFile file;
    std::optional<Digest> sha1;
    bool head_seen = false;

    http::StreamHandler handler;
    std::uint64_t reported = 0;  // `downloaded` of the last record
    handler.on_head = [&](const http::ResponseHead& head) {
      head_seen = true;
      answer.status = head.status;
      answer.url = head.url;
      if (head.is_error()) return true;  // the body is not kept
      const bool partial = head.status == 206;
      if (partial && !continues_at(head, have)) {
        answer.foreign_range = true;
        return false;  // ends the transfer
      }
      answer.appended = partial && have != 0;
      answer.total = head.content_length();
      if (answer.total && partial) *answer.total += have;
      if (answer.appended) {
        if (from == Origin::dest) rename_regular(task_.dest.native(), part_);
        file.append(part_);
      } else {
        file.create(part_);
      }
      answer.downloaded = partial ? have : 0;
      reported = answer.downloaded;
      if (task_.expected_sha1 && !answer.appended) sha1.emplace(DigestKind::sha1);
      return true;
    };
    // Body bytes gather into one chunk of up to chunk_size: one write, one digest step
    // and one record per chunk, however small the pieces the socket gives. A piece that
    // ends the body while nothing is gathered is taken as it comes.
    std::string& chunk = scratch_;
    chunk.clear();
    chunk.reserve(DownloadManager::chunk_size);
    auto take = [&](std::string_view bytes) {
      if (sha1) sha1->update(bytes);
      file.write_all(bytes);
      answer.downloaded += bytes.size();
    };
    auto flush = [&](bool last) {
      if (!chunk.empty()) {
        take(chunk);
        chunk.clear();
      }
      if (answer.downloaded == reported) return;
      reported = answer.downloaded;
      if (last)
        hold(DownloadState::downloading, answer.downloaded, answer.total);
      else
        emit(DownloadState::downloading, answer.downloaded, answer.total);
    };
    handler.on_tick = [this] { release_if_late(); };
    handler.on_chunk = [&](std::string_view piece) {
      release_if_late();
      if (!file.is_open()) return true;
      if (chunk.empty() && answer.total && answer.downloaded + piece.size() == *answer.total) {
        take(piece);
        return true;
      }
      chunk.append(piece);
      if (chunk.size() >= DownloadManager::chunk_size) flush(false);
      return true;
    };

    try {
      http_.stream(request, handler);
    } catch (const http::HttpError& e) {
      if (head_seen && answer.status >= 400 && answer.status < 600) return answer;
      if (head_seen) {
        flush(false);  // what arrived stays, for the next call to resume
        throw download_failed(std::string("stream: ") + e.what());
      }
      throw http_error(e);
    }
    flush(true);
    file.close();
    if (sha1) answer.streamed_sha1 = sha1->hex();
    return answer;
  }

  // The server says the bytes on disk already cover the whole file. Nothing (the file
  // was accepted) or the answer of a second request from byte 0.
  std::optional<Answer> after_416(std::uint64_t have, Origin from) {
    const stdfs::path existing(file_of(from));
    bool accept = false;
    if (!task_.expected_sha1) {
      if (task_.expected_sha256 && !digest_matches(existing, DigestKind::sha256, *task_.expected_sha256)) {
        log::warn(kLog, "416 + sha256 mismatch for {}, deleting and retrying", shown());
      } else {
        log::debug(kLog, "416 + no sha1 for {}, treating as complete", shown());
        accept = true;
      }
    } else if (from == Origin::part && !mismatch_of(part_)) {
      // A complete partial file: the skip test only looked at the destination.
      log::debug(kLog, "416 + sha1 ok for the partial file of {}, moving it into place", shown());
      accept = true;
    } else {
      log::warn(kLog, "416 + sha1 mismatch for {}, deleting and retrying", shown());
    }
    if (accept) {
      if (from == Origin::part) rename_regular(part_, task_.dest.native());
      emit(DownloadState::skipped, have, have);
      return std::nullopt;
    }
    ::unlink(existing.c_str());
    return whole();
  }

  // The first expected digest the written "<dest>.part" does not have.
  std::optional<Mismatch> mismatch(const Answer& answer) {
    if (task_.expected_sha1 && !answer.appended && answer.streamed_sha1 != *task_.expected_sha1)
      return Mismatch{*task_.expected_sha1, answer.streamed_sha1};
    return mismatch_of(part_, !answer.appended);
  }

  // The same for the bytes of `p`, hashed here; the SHA-1 only when not `sha1_known`.
  std::optional<Mismatch> mismatch_of(const std::string& p, bool sha1_known = false) {
    if (task_.expected_sha1 && !sha1_known) {
      std::string actual = hash_file_hex(p, DigestKind::sha1, scratch_);
      if (actual != *task_.expected_sha1) return Mismatch{*task_.expected_sha1, std::move(actual)};
    }
    if (task_.expected_sha256) {
      std::string actual = hash_file_hex(p, DigestKind::sha256, scratch_);
      if (actual != *task_.expected_sha256) return Mismatch{*task_.expected_sha256, std::move(actual)};
    }
    return std::nullopt;
  }

  const http::HttpClient& http_;
  Destinations& destinations_;
  const records::DownloadTask& task_;
  const ProgressSender& progress_;
  std::string& scratch_;
  SkipChecks* checks_;
  std::string part_;  // "<dest>.part", set once the skip test has failed
  static constexpr std::chrono::milliseconds hold_limit{50};
  std::array<records::DownloadProgress, 4> held_;  // the first held_count_ are not sent yet
  std::size_t held_count_ = 0;
  std::chrono::steady_clock::time_point held_since_;
};

}  // namespace

void run_file_job(const http::HttpClient& http, Destinations& destinations, const records::DownloadTask& task,
                  const ProgressSender& progress, std::string& scratch, SkipChecks* checks) {
  Job job(http, destinations, task, progress, scratch, checks);
  try {
    job.run();
  } catch (...) {
    job.release();
    throw;
  }
}

}  // namespace orv::core::download
