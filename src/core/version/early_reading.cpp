#include "core/version/early_reading.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"
#include "core/download/digest.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/event.hpp"
#include "core/version/library_files.hpp"
#include "core/version/paths.hpp"
#include "core/version/version_io.hpp"

#include <iterator>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace orv::core::version {

namespace {

namespace stdfs = std::filesystem;

std::optional<CopyOnDisk> read_copy(const stdfs::path& path) {
  std::error_code ec;
  if (!stdfs::exists(path, ec)) return std::nullopt;
  try {
    std::string text = fs::read_file(path);
    download::Digest digest(download::DigestKind::sha1);
    digest.update(text);
    return CopyOnDisk{std::move(text), digest.hex()};
  } catch (const Error&) {
    return std::nullopt;  // unreadable: fetched again
  }
}

// The version file, parsed and its tasks made when every name in it passes its check,
// and the index it names.
LocalCopies read_copies(const EarlyPlan& plan) {
  // OpenSSL looks its digests up on their first use (about a millisecond): done here,
  // while the manifest is on its way, rather than once the version file has come.
  const download::Digest first_use(download::DigestKind::sha1);
  LocalCopies copies;
  copies.version = read_copy(plan.version_path);
  if (!copies.version) return copies;
  try {
    VersionJson version = parse_version_json(copies.version->text);
    copies.index_path =
        plan.assets_dir / "indexes" / (checked_asset_index_id(version.asset_index.id) + ".json");
    std::vector<records::DownloadTask> tasks;
    tasks.push_back(client_task(version, plan.versions_dir));
    auto libraries = library_tasks(version, plan.os, plan.libraries_dir);
    std::move(libraries.begin(), libraries.end(), std::back_inserter(tasks));
    copies.native_jars = native_archives(version, plan.os, plan.libraries_dir);
    copies.version_tasks = std::move(tasks);
    copies.parsed = std::move(version);
  } catch (const Error&) {
    return copies;
  }
  copies.index = read_copy(copies.index_path);
  return copies;
}

// The tests of the version file's files, published at once; room is made for the
// objects' too, which an index holds more than 48 bytes of each. Null when there is
// nothing to test.
std::shared_ptr<download::SkipChecks> make_checks(const EarlyPlan& plan, const LocalCopies& copies) {
  const std::string objects_dir = (plan.assets_dir / "objects").native();
  const std::size_t objects = copies.index ? copies.index->text.size() / 48 + 1 : 0;
  std::size_t chars = objects * (objects_dir.size() + 4 + 2 * 40);
  for (const auto& t : copies.version_tasks) chars += t.dest.native().size() + t.expected_sha1.value_or("").size();
  if (copies.version_tasks.size() + objects == 0) return nullptr;
  auto checks = std::make_shared<download::SkipChecks>(copies.version_tasks.size() + objects, chars);
  for (const auto& t : copies.version_tasks)
    if (t.expected_sha1) checks->add({t.dest.native()}, *t.expected_sha1, t.expected_size.value_or(0));
  checks->publish(!copies.index);
  return checks;
}

// The objects' tests, once the index copy is parsed (their destinations made as
// asset_task makes them). Then the last publish, which comes whatever happens here, or
// the tests would never end.
void add_object_checks(const EarlyPlan& plan, LocalCopies& copies, download::SkipChecks& checks) {
  struct Last {
    download::SkipChecks& checks;
    ~Last() { checks.publish(true); }
  } last{checks};
  if (!copies.index) return;
  try {
    copies.parsed_index = parse_asset_index(copies.index->text);
  } catch (const Error&) {
    return;
  }
  ObjectPlaces places((plan.assets_dir / "objects").native(), {});
  try {
    for (const auto& [name, object] : copies.parsed_index->objects)
      if (is_sha1_hex(object.hash)) checks.add({places.dest(object.hash)}, object.hash, object.size);
  } catch (const std::length_error&) {
    // More objects than the index's size allows for cannot be; those left are tested by the batch.
  }
}

}  // namespace

// `read` is set once the copies are in `copies` (or the reading failed); `tested` once
// the tests have ended, or at once when there are none.
struct EarlyReading::State {
  std::mutex mu;
  bool stopped = false;
  std::shared_ptr<download::SkipChecks> checks;
  LocalCopies copies;
  runtime::Event read;
  runtime::Event tested;

  void stop() {
    std::lock_guard lock(mu);
    stopped = true;
    if (checks) checks->stop();
  }
  // The checks as soon as they exist, so that stop() reaches them.
  void hand_over(const std::shared_ptr<download::SkipChecks>& made) {
    std::lock_guard lock(mu);
    checks = made;
    if (stopped) checks->stop();
  }
};

EarlyReading::EarlyReading(const runtime::Executor& ex, std::optional<EarlyPlan> plan,
                           download::Downloader downloader)
    : state_(std::make_shared<State>()) {
  if (plan) {
    runtime::spawn(ex, read(state_, std::move(*plan), std::move(downloader)));
  } else {
    state_->read.set();
    state_->tested.set();
  }
}

EarlyReading::~EarlyReading() { stop(); }

void EarlyReading::stop() { state_->stop(); }

runtime::Task<void> EarlyReading::end() {
  stop();
  // The reading starts the tests before it is done, so once it is, `tested` will come.
  co_await state_->read.wait();
  co_await state_->tested.wait();
}

runtime::Task<void> EarlyReading::test(std::shared_ptr<State> state, std::shared_ptr<download::SkipChecks> checks,
                                       download::Downloader downloader) {
  struct Tested {
    State& state;
    ~Tested() { state.tested.set(); }
  } tested{*state};
  co_await checks->run(std::move(downloader));
}

runtime::Task<void> EarlyReading::read(std::shared_ptr<State> state, EarlyPlan plan,
                                       download::Downloader downloader) {
  // Whatever happens, both events come: nobody waits for ever.
  struct Settle {
    State& state;
    bool testing = false;
    ~Settle() {
      state.read.set();
      if (!testing) state.tested.set();
    }
  } settle{*state};
  std::shared_ptr<download::SkipChecks> checks;
  auto read_and_start = [&] {
    LocalCopies copies = read_copies(plan);
    checks = make_checks(plan, copies);
    return copies;
  };
  LocalCopies copies = co_await runtime::spawn_blocking(read_and_start);
  if (checks) {
    state->hand_over(checks);
    runtime::spawn(co_await asio::this_coro::executor, test(state, checks, std::move(downloader)));
    settle.testing = true;
    // The objects' tests join while the version file's run.
    auto objects = [&] {
      add_object_checks(plan, copies, *checks);
      checks->index();
    };
    try {
      co_await runtime::spawn_blocking(objects);
    } catch (...) {
      checks->publish(true);  // the tests end all the same
      throw;
    }
  }
  state->copies = std::move(copies);
}

runtime::Task<LocalCopies> EarlyReading::copies() {
  co_await state_->read.wait();
  co_return std::move(state_->copies);
}

runtime::Task<std::shared_ptr<download::SkipChecks>> EarlyReading::finish(
    const download::ProgressSender& progress, std::span<const records::DownloadTask> tasks,
    const AssetIndexJson& index, const std::filesystem::path& objects_dir, std::string_view objects_url) {
  co_await state_->read.wait();
  std::shared_ptr<download::SkipChecks> checks;
  {
    std::lock_guard lock(state_->mu);
    checks = state_->checks;
  }
  if (!checks) co_return nullptr;
  // The wanted files found whole are reported as they are found; once the tests are
  // done the batch runs with the rest (both at once would pass the permits back and
  // forth file by file).
  auto arm = [&] {
    checks->arm(progress);
    checks->want(tasks);
    ObjectPlaces places(objects_dir.native(), objects_url);
    for (const auto& [name, object] : index.objects)
      checks->want(places.dest(object.hash), object.hash, places.url(object.hash));
  };
  co_await runtime::spawn_blocking(arm);  // may send many records: off the runtime's threads
  co_await state_->tested.wait();
  checks->disarm();
  co_return checks;
}

}  // namespace orv::core::version
