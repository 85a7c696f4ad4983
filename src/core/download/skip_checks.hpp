#pragma once
// The batch's skip tests (does a destination already hold its expected SHA-1?) made
// ahead of the batch, read only, while the caller still waits for what decides the
// batch. Once the caller knows its tasks it arms the checks with a progress sender and
// names the files it wants: each wanted file found whole is then reported "skipped" as
// soon as it is found, and the batch passes it by. The batch takes every other finding instead of
// reading the file again, waits for a test under way, and makes a test not begun itself.
//
//   auto checks = std::make_shared<SkipChecks>({tasks});
//   runtime::spawn(ex, checks->run(downloader));     // at once; ends when every test is made
//   ...                                              // the tasks are known
//   checks->arm(progress);
//   checks->want(tasks);
//   ...                                              // run() has ended
//   checks->disarm();
//   co_await download_all(downloader, std::move(tasks), progress, checks);
//
// The version install drives them through its EarlyReading (version/early_reading.hpp).
//
// A finding holds only for the SHA-1 it was made for and only while the file keeps the
// stamp (inode, size, change and modification times) it had when it was read.

#include "core/download/manager.hpp"
#include "core/download/permit_loop.hpp"
#include "core/download/progress.hpp"
#include "core/runtime/event.hpp"
#include "core/runtime/task.hpp"
#include "records/download.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orv::core::download {

struct FileStamp {
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;

  bool operator==(const FileStamp&) const = default;
};

// The stamp of a regular file (links followed); nullopt when there is none.
std::optional<FileStamp> stamp_of(const std::filesystem::path& path);

class SkipChecks : private PermitWork {
 public:
  // Room for `files` tests whose destinations and digests take `chars` bytes in all.
  // add() tests and publish() them, as often as needed, while run() makes the published
  // ones; the last publish() says so. index() (which may also run alongside run())
  // comes before anything is looked up: want(), reported(), take(). add(), publish()
  // and index() are called from one thread.
  SkipChecks(std::size_t files, std::size_t chars);
  // The test of the file at the parts of `dest` joined, against `sha1`; where one
  // destination is added twice, lookups find the first. Throws std::length_error past
  // the room.
  void add(std::initializer_list<std::string_view> dest, std::string_view sha1, std::uint64_t size);
  void publish(bool last);
  void index();

  // One test for each task with an expected SHA-1, of the lists one after another,
  // published (last) and indexed.
  explicit SkipChecks(std::initializer_list<std::span<const records::DownloadTask>> lists);
  SkipChecks(const SkipChecks&) = delete;
  SkipChecks& operator=(const SkipChecks&) = delete;

  // Makes the published tests nobody has taken yet, largest file first within each
  // publish(), each under one of the downloader's permits, never more at once than
  // there are permits; ends once the last publish()'s tests are all made, or once the
  // tests under way at stop() are. Called once; the checks must outlive it.
  runtime::Task<void> run(Downloader downloader);
  void stop();

  // Where the files of the batch to come are reported; then want() names them. A wanted
  // file found whole (already or later) is reported as "skipped", once, with the
  // address it was first wanted with. arm() and want() are called from one thread.
  void arm(ProgressSender progress) { progress_ = std::move(progress); }
  void want(std::string_view dest, std::string_view sha1, std::string_view url);
  void want(std::span<const records::DownloadTask> tasks);
  // Lets go of the sender; call once run() has ended.
  void disarm() { progress_.reset(); }

  // Whether the file at `dest` was reported, for `sha1`.
  bool reported(std::string_view dest, std::string_view sha1) const;
  bool reported(const records::DownloadTask& task) const;

  // For the batch's test of `dest` against `sha1`, the file as `now` finds it: the
  // finding (true: it holds `sha1`), waiting for one under way; nullopt when the caller
  // must test it itself (no test for it, or the file changed since).
  std::optional<bool> take(const std::filesystem::path& dest, std::string_view sha1, const FileStamp& now);

  std::size_t size() const { return cells_.size(); }

 private:
  enum State : int { pending, checking, checked, taken };
  struct Cell {
      std::string_view dest;  // into text_, followed there by a NUL
    std::string_view sha1;
    std::uint64_t size = 0;
    std::atomic<int> state{pending};
    // Written by the test before `state` turns to checked.
    std::optional<FileStamp> stamp;  // none: missing or unreadable
    bool held = false;
    // Written by want() before `wanted` is set.
    std::string url;
    std::atomic<bool> wanted{false};
    std::atomic<bool> reported{false};
  };

  Cell* find(std::string_view dest, std::string_view sha1) const;
  void check(Cell& cell, std::string& buffer);
  void report(Cell& cell);
  Cell* claim();  // the next published cell nobody has taken, now taken here
  bool open() const;  // published cells not yet claimed

  // The tests as permit work: each step claims a cell and tests it.
  bool more() const override { return open(); }
  std::optional<std::size_t> step(std::string& buffer) override;

  // Starts workers while published cells outnumber them (up to the permits), and ends
  // run() once none is left to start or running; called after every change to either,
  // by a worker as it ends.
  void top_up(bool worker_ended = false);
  runtime::Task<void> worker();

  std::string text_;  // every destination (each followed by a NUL) and SHA-1, one after another
  std::size_t room_ = 0;  // cells made
  std::size_t added_ = 0;
  std::unique_ptr<Cell[]> cell_store_;
  std::vector<Cell*> cells_;  // largest first within each publish(); never grows past room_
  std::size_t sorted_ = 0;    // cells_ before this are published
  std::atomic<std::size_t> published_{0};
  std::atomic<std::size_t> next_{0};  // the next cell for run() to claim
  std::atomic<bool> last_{false};
  std::unordered_map<std::string_view, Cell*> by_dest_;  // made by index(), never read by run()
  std::atomic<bool> stopped_{false};

  std::mutex workers_mu_;  // guards the five below
  runtime::Executor ex_;
  Downloader downloader_;  // set by run()
  std::size_t workers_ = 0;
  bool running_ = false;
  bool ended_sent_ = false;
  runtime::Event ended_;  // run()'s end
  ProgressSender progress_;  // set by arm() before any file is wanted
};

}  // namespace orv::core::download
