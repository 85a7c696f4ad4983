#pragma once
// What a version install does while the manifest is on its way: it reads the version
// file and the asset index it names from disk, and starts the skip tests of the files
// those copies name (download/skip_checks.hpp). Nothing is written. The install uses a
// copy only when its SHA-1 turns out to be the one the manifest (or the version file)
// names; a test's finding holds for the file and digest it was made for, whatever the
// copies turn out to be, so the batch may take it.
//
//   EarlyReading early(ex, plan, downloader);                 // start: reading at once
//   ... the manifest ...
//   LocalCopies copies = co_await early.copies();
//   ... the version file and index, reused or fetched ...
//   auto checks = co_await early.finish(progress, tasks, index, objects_dir, url);
//   co_await download_all(downloader, tasks_not_reported, progress, checks);
//
// Leaving the install any other way (a failure anywhere) stops the tests not yet begun,
// and the install waits for end() before it returns, so nothing it started outlives it.

#include "core/download/manager.hpp"
#include "core/download/progress.hpp"
#include "core/download/skip_checks.hpp"
#include "core/runtime/task.hpp"
#include "core/version/asset_index.hpp"
#include "core/version/version_json.hpp"
#include "platform/os_info.hpp"
#include "records/download.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core::version {

// A file as it lies on disk, with its SHA-1.
struct CopyOnDisk {
  std::string text;
  std::string sha1;
};

// Where the install will put the version's files.
struct EarlyPlan {
  std::filesystem::path version_path;  // <versions>/<id>/<id>.json
  std::filesystem::path versions_dir;
  std::filesystem::path libraries_dir;
  std::filesystem::path assets_dir;
  platform::OsInfo os;
};

// The copies as read: the version file (parsed only when every name in it passes its
// check, then with its tasks) and the index it names.
struct LocalCopies {
  std::optional<CopyOnDisk> version;
  std::optional<VersionJson> parsed;
  std::vector<records::DownloadTask> version_tasks;  // client jar, then libraries
  std::vector<std::filesystem::path> native_jars;
  std::filesystem::path index_path;
  std::optional<CopyOnDisk> index;
  std::optional<AssetIndexJson> parsed_index;
};

class EarlyReading {
 public:
  // Starts reading on `ex`, the tests under the downloader's permits; without a plan
  // (an id that names no version folder) nothing is read or tested.
  EarlyReading(const runtime::Executor& ex, std::optional<EarlyPlan> plan, download::Downloader downloader);
  ~EarlyReading();
  EarlyReading(const EarlyReading&) = delete;
  EarlyReading& operator=(const EarlyReading&) = delete;

  // The copies, once read (empty without a plan). Once.
  runtime::Task<LocalCopies> copies();

  // Reports on `progress` each file of `tasks` and each object of `index` (in
  // `objects_dir`, fetched from `objects_url`) that a test finds whole, as "skipped",
  // and returns once every test has ended: the findings for download_all, which passes
  // the reported files by (null when no test was made). After copies().
  runtime::Task<std::shared_ptr<download::SkipChecks>> finish(const download::ProgressSender& progress,
                                                              std::span<const records::DownloadTask> tasks,
                                                              const AssetIndexJson& index,
                                                              const std::filesystem::path& objects_dir,
                                                              std::string_view objects_url);

  // No test begins after this; called by the destructor.
  void stop();
  // Stops, then returns once the reading and the tests under way have ended.
  runtime::Task<void> end();

 private:
  struct State;
  static runtime::Task<void> read(std::shared_ptr<State> state, EarlyPlan plan, download::Downloader downloader);
  static runtime::Task<void> test(std::shared_ptr<State> state, std::shared_ptr<download::SkipChecks> checks,
                                  download::Downloader downloader);

  std::shared_ptr<State> state_;
};

}  // namespace orv::core::version
