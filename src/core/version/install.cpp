#include "core/version/install.hpp"

#include "base/error.hpp"
#include "core/download/batch.hpp"
#include "core/download/digest.hpp"
#include "core/download/errors.hpp"
#include "core/download/skip_checks.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/task.hpp"
#include "core/version/early_reading.hpp"
#include "core/version/errors.hpp"
#include "core/version/fetch.hpp"
#include "core/version/library_files.hpp"
#include "core/version/manifest.hpp"
#include "core/version/natives.hpp"
#include "core/version/paths.hpp"
#include "core/version/version_io.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

namespace orv::core::version {

namespace {

namespace stdfs = std::filesystem;

// The folders of the data directory an install writes to.
struct InstallDirs {
  explicit InstallDirs(const stdfs::path& data_dir)
      : versions(data_dir / "versions"),
        libraries(data_dir / "libraries"),
        assets(data_dir / "assets"),
        objects(assets / "objects") {}
  stdfs::path versions, libraries, assets, objects;
};

// <versions_dir>/<id>/<id>.json, the id checked.
stdfs::path version_file_path(const stdfs::path& versions_dir, std::string_view id) {
  std::string rel = checked_version_id(id);
  std::string leaf = rel.substr(rel.rfind('/') + 1);
  return versions_dir / rel / (leaf + ".json");
}

// What the early reading needs to know before the manifest comes: a found entry's id is
// the requested one, so its version file's place is known now. Nothing for an id that
// names no version folder (the manifest then answers "not found").
std::optional<EarlyPlan> early_plan(const InstallDirs& dirs, std::string_view version_id,
                                    const platform::OsInfo& os) {
  try {
    return EarlyPlan{version_file_path(dirs.versions, version_id), dirs.versions, dirs.libraries, dirs.assets, os};
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string sha1_hex(std::string_view bytes) {
  download::Digest digest(download::DigestKind::sha1);
  digest.update(bytes);
  return digest.hex();
}

// The record `read` makes of the file at `url`: of the copy `cached` when its SHA-1 is
// `sha1`; otherwise of a GET of `url`, read while it is checked against `sha1` and,
// only when it matches, written in place. A wrong SHA-1 fails first, then the write,
// then the reading.
template <class T>
runtime::Task<T> fetch_or_reuse(const http::HttpClient& http, std::string url, std::string sha1, stdfs::path path,
                                std::optional<CopyOnDisk> cached, std::string_view label,
                                std::function<T(const std::string&)> read) {
  if (cached && cached->sha1 == sha1) co_return read(cached->text);

  const std::string body = co_await fetch_body(http, std::move(url), label);
  std::string got;
  std::optional<T> record;
  std::exception_ptr write_failure, read_failure;
  std::function<void(std::size_t)> step = [&](std::size_t i) {
    try {
      if (i == 1) {
        record.emplace(read(body));
      } else if ((got = sha1_hex(body)) == sha1) {
        write_file_atomic(path, body);
      }
    } catch (...) {
      (i == 1 ? read_failure : write_failure) = std::current_exception();
    }
  };
  co_await runtime::for_each_blocking(2, 2, step);
  if (write_failure) std::rethrow_exception(write_failure);
  if (got != sha1) throw download::checksum_mismatch(path, sha1, got);
  if (read_failure) std::rethrow_exception(read_failure);
  co_return std::move(*record);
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

// The version file and what it asks for: the client jar and libraries (every name in
// the file checked before anything else is fetched) and the native archives.
struct VersionFiles {
  VersionJson version;
  std::vector<records::DownloadTask> tasks;  // client jar, then libraries
  std::vector<NativeArchive> natives;
};

// The copy on disk is used, as read, when its SHA-1 is the manifest's.
runtime::Task<VersionFiles> version_files(const InstallServices& services, const InstallDirs& dirs,
                                          const VersionEntry& entry, LocalCopies& copies) {
  if (copies.version && copies.version->sha1 == entry.sha1 && copies.parsed) {
    VersionFiles out{std::move(*copies.parsed), std::move(copies.version_tasks), {}};
    out.natives = native_archives_of(std::move(copies.native_jars), out.tasks);
    co_return out;
  }
  std::function<VersionFiles(const std::string&)> read = [&](const std::string& text) {
    VersionFiles out;
    out.version = read_record<VersionJson>(text, parse_version_json);
    out.tasks.push_back(client_task(out.version, dirs.versions));
    auto libraries = library_tasks(out.version, services.os, dirs.libraries);
    std::move(libraries.begin(), libraries.end(), std::back_inserter(out.tasks));
    out.natives = native_archives_of(native_archives(out.version, services.os, dirs.libraries), out.tasks);
    return out;
  };
  const stdfs::path path = version_file_path(dirs.versions, entry.id);
  co_return co_await fetch_or_reuse(services.http, entry.url, entry.sha1, path, std::move(copies.version),
                                    "version json: ", read);
}

// The asset index the version names, its hashes checked; the copy on disk is used, as
// read, when it is the one named and its SHA-1 is the version file's.
runtime::Task<AssetIndexJson> asset_index(const http::HttpClient& http, const InstallDirs& dirs,
                                          const AssetIndexRef& ref, LocalCopies& copies) {
  const stdfs::path path = dirs.assets / "indexes" / (checked_asset_index_id(ref.id) + ".json");
  std::optional<CopyOnDisk> cached;
  if (copies.index_path == path) cached = std::move(copies.index);
  std::optional<AssetIndexJson> index;
  if (copies.parsed_index && cached && cached->sha1 == ref.sha1) {
    index = std::move(*copies.parsed_index);
  } else {
    std::function<AssetIndexJson(const std::string&)> read = [](const std::string& text) {
      return read_record<AssetIndexJson>(text, parse_asset_index);
    };
    index = co_await fetch_or_reuse(http, ref.url, ref.sha1, path, std::move(cached), "asset index: ", read);
  }
  check_asset_hashes(*index);
  co_return std::move(*index);
}

// One task per object still to fetch, in the index's order: those the early tests
// reported whole are done. The index names thousands, so they are made in slices side
// by side on the blocking pool, each slice into a list of its own.
runtime::Task<void> add_object_tasks(std::vector<records::DownloadTask>& tasks, const AssetIndexJson& index,
                                     const stdfs::path& objects_dir, std::string_view objects_url,
                                     const download::SkipChecks* reported) {
  constexpr std::size_t slice = 512;
  constexpr std::size_t workers = 8;
  std::vector<const AssetObject*> objects;
  objects.reserve(index.objects.size());
  for (const auto& [name, object] : index.objects) objects.push_back(&object);
  std::vector<std::vector<records::DownloadTask>> slices((objects.size() + slice - 1) / slice);
  std::function<void(std::size_t)> make = [&](std::size_t s) {
    const std::size_t end = std::min(objects.size(), (s + 1) * slice);
    std::vector<records::DownloadTask>& out = slices[s];
    out.reserve(end - s * slice);
    ObjectPlaces places(objects_dir.native(), objects_url);
    for (std::size_t i = s * slice; i < end; ++i)
      if (!reported || !reported->reported(places.dest(objects[i]->hash), objects[i]->hash))
        out.push_back(asset_task(*objects[i], objects_dir, objects_url));
  };
  co_await runtime::for_each_blocking(slices.size(), workers, make);
  std::size_t count = tasks.size();
  for (const auto& made : slices) count += made.size();
  tasks.reserve(count);
  for (auto& made : slices) std::move(made.begin(), made.end(), std::back_inserter(tasks));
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

// The install's steps, with the early reading `early` under way.
runtime::Task<VersionJson> install_steps(EarlyReading& early, const InstallDirs& dirs, const stdfs::path& data_dir,
                                         const stdfs::path& instance_dir, const std::string& version_id,
                                         const InstallServices& services, download::ProgressSender progress) {
  const std::string& objects_url = services.endpoints.mojang_assets;
  const VersionManifest manifest =
      co_await fetch_version_manifest(data_dir, services.http, services.endpoints.mojang_meta);
  const VersionEntry* entry = manifest.find(version_id);
  if (!entry) throw version_not_found(version_id);
  LocalCopies copies = co_await early.copies();

  VersionFiles files = co_await version_files(services, dirs, *entry, copies);
  const AssetIndexJson index = co_await asset_index(services.http, dirs, files.version.asset_index, copies);
  copies = {};

  // The files the tests find whole are reported as skipped; the batch fetches the rest.
  const std::shared_ptr<download::SkipChecks> checks =
      co_await early.finish(progress, files.tasks, index, dirs.objects, objects_url);
  co_await add_object_tasks(files.tasks, index, dirs.objects, objects_url, checks.get());
  const download::BatchOutcome outcome =
      co_await download::download_all(services.downloader, std::move(files.tasks), std::move(progress), checks);
  if (!outcome.failures.empty())
    throw download_failed(fmt::format("{} file(s) failed to download", outcome.failures.size()));

  co_await unpack_natives(instance_dir / "natives", files.natives);
  co_return std::move(files.version);
}

}  // namespace

runtime::Task<VersionJson> install_version(stdfs::path data_dir, stdfs::path instance_dir, std::string version_id,
                                           InstallServices services, download::ProgressSender progress) {
  const InstallDirs dirs(data_dir);
  // The copies on disk are read, and the files they name tested, while the manifest is
  // on its way. However the steps end, the tests not yet begun are stopped and those
  // under way are waited for: nothing of the install runs on after it.
  EarlyReading early(co_await asio::this_coro::executor, early_plan(dirs, version_id, services.os),
                     services.downloader);
  std::optional<VersionJson> installed;
  std::exception_ptr failure;
  try {
    installed.emplace(
        co_await install_steps(early, dirs, data_dir, instance_dir, version_id, services, std::move(progress)));
  } catch (...) {
    failure = std::current_exception();
  }
  co_await early.end();
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*installed);
}

}  // namespace orv::core::version
