#include "core/version/install.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"
#include "core/download/batch.hpp"
#include "core/download/digest.hpp"
#include "core/download/errors.hpp"
#include "core/download/skip_checks.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/queue.hpp"
#include "core/runtime/task.hpp"
#include "core/version/errors.hpp"
#include "core/version/fetch.hpp"
#include "core/version/library_files.hpp"
#include "core/version/manifest.hpp"
#include "core/version/natives.hpp"
#include "core/version/paths.hpp"
#include "core/version/version_io.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

namespace orv::core::version {

namespace {

namespace stdfs = std::filesystem;

// <versions_dir>/<id>/<id>.json, the id checked.
stdfs::path version_file_path(const stdfs::path& versions_dir, std::string_view id) {
  std::string rel = checked_version_id(id);
  std::string leaf = rel.substr(rel.rfind('/') + 1);
  return versions_dir / rel / (leaf + ".json");
}

std::string sha1_hex(std::string_view bytes) {
  download::Digest digest(download::DigestKind::sha1);
  digest.update(bytes);
  return digest.hex();
}

// A file as it lies on disk, with its SHA-1.
struct OnDisk {
  std::string text;
  std::string sha1;
};

std::optional<OnDisk> read_on_disk(const stdfs::path& path) {
  std::error_code ec;
  if (!stdfs::exists(path, ec)) return std::nullopt;
  try {
    std::string text = fs::read_file(path);
    std::string sha1 = sha1_hex(text);
    return OnDisk{std::move(text), std::move(sha1)};
  } catch (const Error&) {
    return std::nullopt;  // unreadable: fetched again
  }
}

// What an install reads from disk while the manifest is on its way, and what it checks
// there meanwhile (nothing is written): the version file and the index it names, each
// with its SHA-1 and what it parses to (the version file only when every name in it
// passes its check, with its tasks). The main path uses a copy only when its SHA-1
// turns out to be the expected one. The skip tests of the files they name start at
// once; their findings hold for the files and digests they were made for, whatever the
// copies turn out to be.
struct LocalPlan {
  stdfs::path version_path;
  stdfs::path versions_dir;
  stdfs::path libraries_dir;
  stdfs::path assets_dir;
  std::string assets_url;
  platform::OsInfo os;
};

struct LocalCopies {
  std::optional<OnDisk> version;
  std::optional<VersionJson> parsed;                 // the copy parsed and its names checked
  std::vector<records::DownloadTask> version_tasks;  // client jar, then libraries
  std::vector<stdfs::path> native_jars;
  stdfs::path index_path;
  std::optional<OnDisk> index;
  std::optional<AssetIndexJson> parsed_index;  // the copy parsed
  std::shared_ptr<download::SkipChecks> checks;
};

void read_version_copy(const LocalPlan& plan, LocalCopies& copies) {
  copies.version = read_on_disk(plan.version_path);
  if (!copies.version) return;
  try {
    VersionJson version = parse_version_json(copies.version->text);
    copies.index_path = plan.assets_dir / "indexes" / (checked_asset_index_id(version.asset_index.id) + ".json");
    std::vector<records::DownloadTask> tasks;
    tasks.push_back(client_task(version, plan.versions_dir));
    auto libraries = library_tasks(version, plan.os, plan.libraries_dir);
    std::move(libraries.begin(), libraries.end(), std::back_inserter(tasks));
    copies.native_jars = native_archives(version, plan.os, plan.libraries_dir);
    copies.version_tasks = std::move(tasks);
    copies.parsed = std::move(version);
  } catch (const Error&) {
  }
}

void read_index_copy(LocalCopies& copies) {
  if (copies.index_path.empty()) return;
  copies.index = read_on_disk(copies.index_path);
}

void parse_index_copy(LocalCopies& copies) {
  if (!copies.index) return;
  try {
    copies.parsed_index = parse_asset_index(copies.index->text);
  } catch (const Error&) {
  }
}

// An object's destination and address as asset_object_place lays them out, made in two
// reused buffers (thousands of objects are looked up).
class ObjectPlaces {
 public:
  ObjectPlaces(std::string_view objects_dir, std::string_view root) : dest_(objects_dir), url_(root) {}
  std::string_view dest(std::string_view hash) { return dest_.at(hash); }
  std::string_view url(std::string_view hash) { return url_.at(hash); }

 private:
  struct Place {
    explicit Place(std::string_view base) : text(base), base_size(base.size()) {}
    std::string_view at(std::string_view hash) {
      text.resize(base_size);
      text.append("/").append(hash.substr(0, 2)).append("/").append(hash);
      return text;
    }
    std::string text;
    std::size_t base_size;
  };
  Place dest_, url_;
};

// The tests of the copies' files: those of the version file at once, the objects' once
// the index is read (their destinations made here as asset_task makes them; the tasks
// themselves take long to make). An object of the index takes more than 48 bytes of it.
std::shared_ptr<download::SkipChecks> start_checks(const LocalPlan& plan, const LocalCopies& copies) {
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

void add_object_checks(const LocalPlan& plan, const LocalCopies& copies, download::SkipChecks& checks) {
  if (!copies.parsed_index) return;
  ObjectPlaces places((plan.assets_dir / "objects").native(), {});
  try {
    for (const auto& [name, object] : copies.parsed_index->objects)
      if (is_sha1_hex(object.hash)) checks.add({places.dest(object.hash)}, object.hash, object.size);
  } catch (const std::length_error&) {
    // More objects than the index's size allows for cannot be; those left are tested by the batch.
  }
}

// The early skip checks, as far as the install knows them: read_local hands them over
// once they are made, and stop() reaches them whenever it comes (an install that fails
// before it receives the copies stops them all the same).
class EarlyChecks {
 public:
  void hand_over(const std::shared_ptr<download::SkipChecks>& checks) {
    std::lock_guard lock(mu_);
    checks_ = checks;
    if (stopped_) checks_->stop();
  }
  void stop() {
    std::lock_guard lock(mu_);
    stopped_ = true;
    if (checks_) checks_->stop();
  }

 private:
  std::mutex mu_;
  std::shared_ptr<download::SkipChecks> checks_;
  bool stopped_ = false;
};

using LocalQueue = runtime::Queue<LocalCopies>;
using DoneQueue = runtime::Queue<int>;  // closed once the skip tests are made

runtime::Task<void> run_checks(std::shared_ptr<download::SkipChecks> checks, download::Downloader downloader,
                               std::shared_ptr<DoneQueue> done) {
  struct Close {
    DoneQueue& q;
    ~Close() { q.close(); }
  } close{*done};
  co_await checks->run(std::move(downloader));
}

runtime::Task<void> read_local(std::shared_ptr<LocalQueue> queue, std::shared_ptr<DoneQueue> checked,
                               std::shared_ptr<EarlyChecks> early, LocalPlan plan, download::Downloader downloader) {
  struct Close {
    LocalQueue& q;
    std::shared_ptr<DoneQueue> done;  // until run_checks has it
    ~Close() {
      q.close();
      if (done) done->close();
    }
  } close{*queue, checked};
  LocalCopies copies = co_await runtime::spawn_blocking([&] {
    LocalCopies c;
    read_version_copy(plan, c);
    read_index_copy(c);
    c.checks = start_checks(plan, c);
    return c;
  });
  // Once the tests run, their last publish comes whatever happens here, or they would
  // never end.
  struct Last {
    std::shared_ptr<download::SkipChecks> checks;
    ~Last() {
      if (checks) checks->publish(true);
    }
  } last;
  if (copies.checks) {
    early->hand_over(copies.checks);
    runtime::spawn(co_await asio::this_coro::executor, run_checks(copies.checks, std::move(downloader), checked));
    close.done.reset();
    last.checks = copies.checks;
    // The objects' tests join while the version file's run.
    auto objects = [&] {
      parse_index_copy(copies);
      add_object_checks(plan, copies, *copies.checks);
      copies.checks->publish(true);
      last.checks.reset();
      copies.checks->index();
    };
    co_await runtime::spawn_blocking(objects);
  }
  co_await queue->send(std::move(copies));
}

// `cached` when its SHA-1 is `sha1`; otherwise a GET of `url`, checked against `sha1`
// and only then written in place.
runtime::Task<std::string> fetch_or_reuse(const http::HttpClient& http, std::string url, std::string sha1,
                                          stdfs::path path, std::optional<OnDisk> cached, std::string_view label) {
  if (cached && cached->sha1 == sha1) co_return std::move(cached->text);

  std::string body = co_await fetch_body(http, std::move(url), label);
  const std::string got = sha1_hex(body);
  if (got != sha1) throw download::checksum_mismatch(path, sha1, got);
  co_await runtime::spawn_blocking([&] { write_file_atomic(path, body); });
  co_return body;
}

template <class T, class Parse>
T read_record(std::string_view text, Parse parse) {
  try {
    return parse(text);
  } catch (const Error& e) {
    throw json_error(e.what());
  }
}

// The native archives of the version, each marked fetched when `version_tasks` (the
// client's and libraries' tasks) download it.
std::vector<NativeArchive> native_archives_of(std::vector<stdfs::path> jars,
                                              const std::vector<records::DownloadTask>& version_tasks) {
  std::vector<NativeArchive> out;
  out.reserve(jars.size());
  for (auto& jar : jars) {
    const bool fetched = std::any_of(version_tasks.begin(), version_tasks.end(),
                                     [&](const records::DownloadTask& t) { return t.dest.native() == jar.native(); });
    out.push_back({std::move(jar), fetched});
  }
  return out;
}

runtime::Task<void> unpack_natives(const stdfs::path& natives_dir, const std::vector<NativeArchive>& archives) {
  if (archives.empty()) co_return;
  try {
    co_await runtime::spawn_blocking([&] { extract_version_natives(natives_dir, archives); });
  } catch (const Error&) {
    throw;
  } catch (const std::exception& e) {
    throw natives_failed(e.what());
  }
}

}  // namespace

runtime::Task<VersionJson> install_version(stdfs::path data_dir, stdfs::path instance_dir, std::string version_id,
                                           InstallServices services, download::ProgressSender progress) {
  const stdfs::path versions_dir = data_dir / "versions";
  const stdfs::path libraries_dir = data_dir / "libraries";
  const stdfs::path assets_dir = data_dir / "assets";

  // The copies on disk are read, and the files they name checked, while the manifest
  // is on its way. A found entry's id is the requested one, so its version file's place
  // is known now.
  auto local = std::make_shared<LocalQueue>(1);
  auto checked = std::make_shared<DoneQueue>(1);
  std::optional<stdfs::path> guessed;
  try {
    guessed = version_file_path(versions_dir, version_id);
  } catch (const Error&) {
  }
  const auto ex = co_await asio::this_coro::executor;
  // Tests nobody needs any more are not begun when the install fails, wherever it fails.
  auto early = std::make_shared<EarlyChecks>();
  struct StopChecks {
    std::shared_ptr<EarlyChecks> early;
    ~StopChecks() { early->stop(); }
  } stop_checks{early};
  if (guessed) {
    LocalPlan plan{*guessed,  versions_dir, libraries_dir, assets_dir, services.endpoints.mojang_assets,
                   services.os};
    runtime::spawn(ex, read_local(local, checked, early, std::move(plan), services.downloader));
  } else {
    local->close();
    checked->close();
  }

  const VersionManifest manifest =
      co_await fetch_version_manifest(data_dir, services.http, services.endpoints.mojang_meta);
  const VersionEntry* entry = manifest.find(version_id);
  if (!entry) throw version_not_found(version_id);

  const stdfs::path version_path = version_file_path(versions_dir, entry->id);
  std::optional<LocalCopies> received = co_await local->receive();
  LocalCopies copies = received ? std::move(*received) : LocalCopies();
  received.reset();
  const std::shared_ptr<download::SkipChecks> checks = copies.checks;
  const bool version_reused = copies.version && copies.version->sha1 == entry->sha1 && copies.parsed;
  const std::string version_text = co_await fetch_or_reuse(services.http, entry->url, entry->sha1, version_path,
                                                           std::move(copies.version), "version json: ");
  VersionJson version =
      version_reused ? std::move(*copies.parsed) : read_record<VersionJson>(version_text, parse_version_json);

  // Every name of the version file is checked before the index is fetched (a reused
  // copy's were checked when it was read).
  std::vector<records::DownloadTask> tasks;
  std::vector<stdfs::path> native_jars;
  if (version_reused) {
    tasks = std::move(copies.version_tasks);
    native_jars = std::move(copies.native_jars);
  } else {
    tasks.push_back(client_task(version, versions_dir));
    auto libraries = library_tasks(version, services.os, libraries_dir);
    std::move(libraries.begin(), libraries.end(), std::back_inserter(tasks));
    native_jars = native_archives(version, services.os, libraries_dir);
  }
  const std::vector<NativeArchive> natives = native_archives_of(std::move(native_jars), tasks);
  const stdfs::path index_path =
      assets_dir / "indexes" / (checked_asset_index_id(version.asset_index.id) + ".json");

  std::optional<OnDisk> cached_index;
  if (copies.index_path == index_path) cached_index = std::move(copies.index);
  const bool index_reused =
      copies.parsed_index && cached_index && cached_index->sha1 == version.asset_index.sha1;
  const std::string index_text = co_await fetch_or_reuse(services.http, version.asset_index.url,
                                                         version.asset_index.sha1, index_path,
                                                         std::move(cached_index), "asset index: ");
  const AssetIndexJson index = index_reused ? std::move(*copies.parsed_index)
                                            : read_record<AssetIndexJson>(index_text, parse_asset_index);
  check_asset_hashes(index);
  copies = {};
  const stdfs::path objects_dir = assets_dir / "objects";
  const std::string& assets_url = services.endpoints.mojang_assets;

  // The checks report the files found whole as they go; once they are done the batch
  // runs with the rest (both at once would pass the permits back and forth file by
  // file). An object's task is made only when the object is still to fetch.
  if (checks) {
    auto arm = [&] {
      checks->arm(progress);
      checks->want(tasks);
      ObjectPlaces places(objects_dir.native(), assets_url);
      for (const auto& [name, object] : index.objects)
        checks->want(places.dest(object.hash), object.hash, places.url(object.hash));
    };
    co_await runtime::spawn_blocking(arm);  // may send many records: off the runtime's threads
    co_await checked->receive();
    checks->disarm();
  }
  tasks.reserve(tasks.size() + index.objects.size());
  ObjectPlaces places(objects_dir.native(), assets_url);
  for (const auto& [name, object] : index.objects)
    if (!checks || !checks->reported(places.dest(object.hash), object.hash))
      tasks.push_back(asset_task(object, objects_dir, assets_url));

  const download::BatchOutcome outcome =
      co_await download::download_all(services.downloader, std::move(tasks), std::move(progress), checks);
  if (!outcome.failures.empty())
    throw download_failed(fmt::format("{} file(s) failed to download", outcome.failures.size()));

  co_await unpack_natives(instance_dir / "natives", natives);
  co_return version;
}

runtime::Task<std::string> install_minecraft_version(stdfs::path data_dir, std::string version_id,
                                                     stdfs::path instance_dir, InstallServices services,
                                                     download::ProgressSink sink) {
  if (!fs::is_inside(data_dir, instance_dir))
    throw Error("Instance folder is outside the data directory: " + instance_dir.string());

  auto queue = std::make_shared<download::ProgressQueue>(install_progress_queue);
  runtime::spawn_forwarder<records::DownloadProgress>(co_await asio::this_coro::executor, queue, std::move(sink));
  download::ProgressSender sender(std::move(queue));
  const VersionJson version = co_await install_version(std::move(data_dir), std::move(instance_dir),
                                                       std::move(version_id), std::move(services), std::move(sender));
  co_return version_json_to_string(version);
}

}  // namespace orv::core::version
