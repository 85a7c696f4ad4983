#include "core/download/skip_checks.hpp"

#include "base/error.hpp"
#include "core/download/digest.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace orv::core::download {

namespace {

std::optional<FileStamp> stamp_from(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  return FileStamp{static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(st.st_size), ns(st.st_mtim),
                   ns(st.st_ctim)};
}

}  // namespace

std::optional<FileStamp> stamp_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return stamp_from(st);
}

SkipChecks::SkipChecks(std::size_t files, std::size_t chars)
    : room_(files), cell_store_(std::make_unique<Cell[]>(files)) {
  text_.reserve(chars + files);  // never grows past this: the views into it stay valid
  cells_.reserve(files);
  by_dest_.reserve(files);
}

void SkipChecks::add(std::initializer_list<std::string_view> dest, std::string_view sha1, std::uint64_t size) {
  std::size_t length = 0;
  for (std::string_view part : dest) length += part.size();
  if (added_ == room_ || text_.size() + length + 1 + sha1.size() > text_.capacity())
    throw std::length_error("skip checks: more files than room was made for");
  const std::size_t at = text_.size();
  for (std::string_view part : dest) text_ += part;
  text_ += '\0';
  text_ += sha1;
  Cell& cell = cell_store_[added_++];
  cell.dest = std::string_view(text_).substr(at, length);
  cell.sha1 = std::string_view(text_).substr(at + length + 1, sha1.size());
  cell.size = size;
  cells_.push_back(&cell);
}

void SkipChecks::publish(bool last) {
  // Largest first, so that no big file is left to finish alone at the end.
  std::stable_sort(cells_.begin() + static_cast<std::ptrdiff_t>(sorted_), cells_.end(),
                   [](const Cell* a, const Cell* b) { return a->size > b->size; });
  sorted_ = cells_.size();
  published_.store(sorted_, std::memory_order_release);
  if (last) last_.store(true, std::memory_order_release);
  top_up();
}

void SkipChecks::stop() {
  stopped_.store(true, std::memory_order_relaxed);
  // Workers waiting for a permit end without one, so run() waits only for the tests
  // under way.
  Downloader downloader;
  {
    std::lock_guard lock(workers_mu_);
    downloader = downloader_;
  }
  if (downloader) downloader->permits().wake(stopped_);
  top_up();
}

void SkipChecks::index() {
  // In the order of adding: the first test of a destination is the one found.
  for (std::size_t i = 0; i < added_; ++i) by_dest_.try_emplace(cell_store_[i].dest, &cell_store_[i]);
}

SkipChecks::SkipChecks(std::initializer_list<std::span<const records::DownloadTask>> lists)
    : SkipChecks(
          [&] {
            std::size_t files = 0;
            for (const auto& tasks : lists) files += tasks.size();
            return files;
          }(),
          [&] {
            std::size_t chars = 0;
            for (const auto& tasks : lists)
              for (const auto& t : tasks) chars += t.dest.native().size() + t.expected_sha1.value_or("").size();
            return chars;
          }()) {
  for (const auto& tasks : lists)
    for (const auto& t : tasks)
      if (t.expected_sha1) add({t.dest.native()}, *t.expected_sha1, t.expected_size.value_or(0));
  publish(true);
  index();
}

SkipChecks::Cell* SkipChecks::find(std::string_view dest, std::string_view sha1) const {
  const auto it = by_dest_.find(dest);
  if (it == by_dest_.end() || it->second->sha1 != sha1) return nullptr;
  return it->second;
}

void SkipChecks::report(Cell& cell) {
  if (cell.reported.exchange(true, std::memory_order_acq_rel)) return;
  progress_.send_blocking(records::DownloadProgress{cell.url, std::filesystem::path(cell.dest),
                                                    records::DownloadStatus{records::DownloadState::skipped, {}}, 0,
                                                    std::nullopt});
}

void SkipChecks::check(Cell& cell, std::string& buffer) {
  // One walk of the path: the stamp comes from the open file. A missing or unreadable
  // file has none; whatever happens, the cell ends checked, so nobody waits for it.
  try {
    const int fd = ::open(cell.dest.data(), O_RDONLY | O_CLOEXEC);  // NUL-terminated in text_
    if (fd >= 0) {
      struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
      } closer{fd};
      struct stat st {};
      if (::fstat(fd, &st) == 0) cell.stamp = stamp_from(st);
      if (cell.stamp) cell.held = hash_fd_hex(fd, DigestKind::sha1, buffer) == cell.sha1;
    }
  } catch (...) {
    cell.stamp.reset();
  }
  // Paired with want(): of this store and its store of `wanted`, each side loads the
  // other's after its own, so at least one of the two sees both and reports.
  cell.state.store(checked, std::memory_order_seq_cst);
  cell.state.notify_all();
  if (cell.stamp && cell.held && cell.wanted.load(std::memory_order_seq_cst)) {
    try {
      report(cell);
    } catch (...) {
      // Not reported: the batch tests the file itself.
      cell.reported.store(false, std::memory_order_release);
    }
  }
}

SkipChecks::Cell* SkipChecks::claim() {
  std::size_t i = next_.load(std::memory_order_relaxed);
  while (!stopped_.load(std::memory_order_relaxed) && i < published_.load(std::memory_order_acquire)) {
    if (!next_.compare_exchange_weak(i, i + 1, std::memory_order_relaxed)) continue;
    Cell& cell = *cells_[i];
    int expected = pending;
    if (cell.state.compare_exchange_strong(expected, checking, std::memory_order_acq_rel)) return &cell;
    i = next_.load(std::memory_order_relaxed);  // the batch took it
  }
  return nullptr;
}

bool SkipChecks::open() const {
  return !stopped_.load(std::memory_order_relaxed) &&
         next_.load(std::memory_order_relaxed) < published_.load(std::memory_order_acquire);
}

std::optional<std::size_t> SkipChecks::step(std::string& buffer) {
  Cell* cell = claim();
  if (!cell) return std::nullopt;
  check(*cell, buffer);
  return 0;
}

void SkipChecks::top_up(bool worker_ended) {
  bool ended = false;
  std::size_t start = 0;
  runtime::Executor ex;
  {
    std::lock_guard lock(workers_mu_);
    if (worker_ended) --workers_;
    if (!running_ || ended_sent_) return;
    const std::size_t published = published_.load(std::memory_order_acquire);
    const std::size_t claimed = std::min(next_.load(std::memory_order_relaxed), published);
    const bool stopped = stopped_.load(std::memory_order_relaxed);
    while (!stopped && workers_ < DownloadManager::permit_count && workers_ < published - claimed) {
      ++workers_;
      ++start;
    }
    ended = workers_ == 0 && (stopped || (last_.load(std::memory_order_acquire) && claimed == published));
    ended_sent_ = ended;
    ex = ex_;
  }
  // Outside the lock: a worker may run at once on this thread and end, calling in here.
  // The workers counted above keep run() from ending while they are started.
  for (std::size_t i = 0; i < start; ++i) runtime::spawn(ex, worker());
  // Last, and by one caller only: once run() goes on, the checks may be gone.
  if (ended) ended_.set();
}

runtime::Task<void> SkipChecks::worker() {
  co_await permit_worker(downloader_->permits(), downloader_->scratch(), *this, &stopped_);
  top_up(true);
}

runtime::Task<void> SkipChecks::run(Downloader downloader) {
  const runtime::Executor ex = co_await asio::this_coro::executor;
  {
    std::lock_guard lock(workers_mu_);
    ex_ = ex;
    downloader_ = std::move(downloader);
    running_ = true;
  }
  top_up();
  co_await ended_.wait();
}

void SkipChecks::want(std::string_view dest, std::string_view sha1, std::string_view url) {
  if (!progress_) return;
  Cell* cell = find(dest, sha1);
  if (!cell || cell->wanted.load(std::memory_order_relaxed)) return;
  cell->url = url;
  // Paired with check(), as there.
  cell->wanted.store(true, std::memory_order_seq_cst);
  if (cell->state.load(std::memory_order_seq_cst) == checked && cell->held) report(*cell);
}

void SkipChecks::want(std::span<const records::DownloadTask> tasks) {
  for (const auto& t : tasks)
    if (t.expected_sha1) want(t.dest.native(), *t.expected_sha1, t.url);
}

bool SkipChecks::reported(std::string_view dest, std::string_view sha1) const {
  const Cell* cell = find(dest, sha1);
  return cell && cell->reported.load(std::memory_order_acquire);
}

bool SkipChecks::reported(const records::DownloadTask& task) const {
  return task.expected_sha1 && reported(task.dest.native(), *task.expected_sha1);
}

std::optional<bool> SkipChecks::take(const std::filesystem::path& dest, std::string_view sha1,
                                     const FileStamp& now) {
  Cell* found = find(dest.native(), sha1);
  if (!found) return std::nullopt;
  Cell& cell = *found;
  int state = pending;
  if (cell.state.compare_exchange_strong(state, taken, std::memory_order_acq_rel)) return std::nullopt;
  while (state == checking) {
    cell.state.wait(checking, std::memory_order_acquire);
    state = cell.state.load(std::memory_order_acquire);
  }
  if (state != checked || !cell.stamp || *cell.stamp != now) return std::nullopt;
  return cell.held;
}

}  // namespace orv::core::download
