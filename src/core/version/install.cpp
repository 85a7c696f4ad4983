#include "core/version/install.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"
#include "core/download/batch.hpp"
#include "core/download/digest.hpp"
#include "core/download/errors.hpp"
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

#include <memory>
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

// The version file and the index it names, read from disk while the manifest is
// fetched; used only where their SHA-1 turns out to be the expected one.
struct LocalCopies {
  std::optional<OnDisk> version;
  std::optional<OnDisk> index;
  stdfs::path index_path;
};

LocalCopies read_local_copies(const stdfs::path& version_path, const stdfs::path& assets_dir) {
  LocalCopies out;
  out.version = read_on_disk(version_path);
  if (!out.version) return out;
  try {
    const VersionJson version = parse_version_json(out.version->text);
    out.index_path = assets_dir / "indexes" / (checked_asset_index_id(version.asset_index.id) + ".json");
    out.index = read_on_disk(out.index_path);
  } catch (const Error&) {
  }
  return out;
}

using LocalQueue = runtime::Queue<LocalCopies>;

runtime::Task<void> read_local(std::shared_ptr<LocalQueue> queue, stdfs::path version_path, stdfs::path assets_dir) {
  struct Close {
    LocalQueue& q;
    ~Close() { q.close(); }
  } close{*queue};
  LocalCopies copies = co_await runtime::spawn_blocking([&] { return read_local_copies(version_path, assets_dir); });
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

runtime::Task<void> unpack_natives(const stdfs::path& natives_dir, const std::vector<stdfs::path>& archives) {
  for (const auto& archive : archives) {
    std::error_code ec;
    if (!stdfs::exists(archive, ec)) continue;
    try {
      co_await runtime::spawn_blocking([&] { extract_natives(natives_dir, archive); });
    } catch (const Error&) {
      throw;
    } catch (const std::exception& e) {
      throw download_failed(std::string("spawn_blocking: ") + e.what());
    }
  }
}

}  // namespace

runtime::Task<VersionJson> install_version(stdfs::path data_dir, stdfs::path instance_dir, std::string version_id,
                                           InstallServices services, download::ProgressSender progress) {
  const stdfs::path versions_dir = data_dir / "versions";
  const stdfs::path libraries_dir = data_dir / "libraries";
  const stdfs::path assets_dir = data_dir / "assets";

  // The copies on disk are read while the manifest is on its way. A found entry's id is
  // the requested one, so its version file's place is known now.
  auto local = std::make_shared<LocalQueue>(1);
  std::optional<stdfs::path> guessed;
  try {
    guessed = version_file_path(versions_dir, version_id);
  } catch (const Error&) {
  }
  const auto ex = co_await asio::this_coro::executor;
  if (guessed)
    runtime::spawn(ex, read_local(local, *guessed, assets_dir));
  else
    local->close();

  const VersionManifest manifest =
      co_await fetch_version_manifest(data_dir, services.http, services.endpoints.mojang_meta);
  const VersionEntry* entry = manifest.find(version_id);
  if (!entry) throw version_not_found(version_id);

  const stdfs::path version_path = version_file_path(versions_dir, entry->id);
  std::optional<LocalCopies> received = co_await local->receive();
  LocalCopies copies = received ? std::move(*received) : LocalCopies();
  const std::string version_text = co_await fetch_or_reuse(services.http, entry->url, entry->sha1, version_path,
                                                           std::move(copies.version), "version json: ");
  VersionJson version = read_record<VersionJson>(version_text, parse_version_json);

  // Every name of the version file is checked before the index is fetched.
  std::vector<records::DownloadTask> tasks;
  tasks.push_back(client_task(version, versions_dir));
  auto libraries = library_tasks(version, services.os, libraries_dir);
  const auto native_jars = native_archives(version, services.os, libraries_dir);
  const stdfs::path index_path =
      assets_dir / "indexes" / (checked_asset_index_id(version.asset_index.id) + ".json");

  std::optional<OnDisk> cached_index;
  if (copies.index_path == index_path) cached_index = std::move(copies.index);
  const std::string index_text = co_await fetch_or_reuse(services.http, version.asset_index.url,
                                                         version.asset_index.sha1, index_path,
                                                         std::move(cached_index), "asset index: ");
  auto assets = asset_tasks(read_record<AssetIndexJson>(index_text, parse_asset_index), assets_dir / "objects",
                            services.endpoints.mojang_assets);

  tasks.reserve(1 + libraries.size() + assets.size());
  std::move(libraries.begin(), libraries.end(), std::back_inserter(tasks));
  std::move(assets.begin(), assets.end(), std::back_inserter(tasks));
  assets = {};

  const download::BatchOutcome outcome =
      co_await download::download_all(services.downloader, std::move(tasks), std::move(progress));
  if (!outcome.failures.empty())
    throw download_failed(fmt::format("{} file(s) failed to download", outcome.failures.size()));

  co_await unpack_natives(instance_dir / "natives", native_jars);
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
