/*
 * Looks up one Adoptium package, then reuses its runtime or downloads and unpacks it. The release
 * must be asked for first, because its name decides the folder that is searched for an existing
 * copy. The lock for the major is taken before the request, and blocking work (the request, the
 * probe, the unpacking) goes through spawn_blocking while the coroutine waits.
 */
#include "core/java/download.hpp"

#include "base/error.hpp"
#include "base/log.hpp"
#include "core/download/batch.hpp"
#include "core/http/request.hpp"
#include "core/java/adoptium.hpp"
#include "core/java/probe.hpp"
#include "core/java/scan.hpp"
#include "core/java/unpack.hpp"
#include "core/runtime/blocking.hpp"

#include <system_error>

namespace orv::core::java {

namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kLog = "orvik_core::java";
constexpr std::uint64_t kMaxAnswerBytes = 4 << 20;

Error adoptium_failed(std::string_view cause) { return Error("Adoptium download failed: " + std::string(cause)); }

// The java program of a runtime already in place of that major, if it answers.
std::optional<stdfs::path> runtime_in_place(const stdfs::path& dir, std::uint32_t major,
                                            const platform::OsInfo& os) {
  auto program = runtime_program(dir, os);
  if (!program) return std::nullopt;
  // A folder with a java file in it is not enough: the program must run and report the expected
  // major. One path in gives exactly one result, so index 0 exists.
  auto probed = probe_java_runtimes({*program});
  if (!probed[0].install || probed[0].install->major_version != major) return std::nullopt;
  return program;
}

}  // namespace

runtime::Task<std::string> download_java_version(stdfs::path data_dir, std::uint32_t major,
                                                 version::InstallServices services, download::ProgressSender progress,
                                                 JavaDownloadLocks& locks) {
  const auto target = adoptium_target(services.os);
  if (!target) throw adoptium_failed("Adoptium builds no runtime for " + services.os.name + " " + services.os.arch);
  auto turn = co_await locks.lock(major);

  const std::string url = adoptium_release_url(services.endpoints.adoptium_api, major, *target);
  AdoptiumPackage package;
  try {
    // Capturing by reference holds because the coroutine's frame, with url and target in it, stays
    // alive while it is suspended on the co_await.
    auto ask = [&] {
      auto answer = services.http.send(http::Request::get(url), kMaxAnswerBytes).error_for_status();
      return pick_adoptium_package(answer.body, *target);
    };
    package = co_await runtime::spawn_blocking(ask);
  } catch (const std::exception& e) {
    throw adoptium_failed(e.what());
  }

  const stdfs::path java = java_dir(data_dir);
  const std::string folder = runtime_folder_name(package);
  auto kept = [&] { return runtime_in_place(java / folder, major, services.os); };
  if (auto program = co_await runtime::spawn_blocking(kept)) {
    log::info(kLog, "Java {} already in place: {}", major, program->string());
    co_return program->string();
  }

  records::DownloadTask task;
  task.url = package.link;
  task.dest = data_dir / "tmp" / package.name;
  task.expected_sha256 = package.sha256;
  task.expected_size = package.size;
  // Copied before task is moved into the list, since the path is needed again for unpacking and
  // removal.
  const stdfs::path archive = task.dest;
  std::vector<records::DownloadTask> tasks{std::move(task)};
  const auto outcome = co_await download::download_all(services.downloader, std::move(tasks), std::move(progress));
  if (!outcome.failures.empty()) throw adoptium_failed(outcome.failures.front().reason);

  // Declared once the download has succeeded, so the archive is deleted on either exit, after
  // unpacking or after its exception. The error_code overload keeps a failed deletion from
  // throwing out of the destructor.
  struct RemoveArchive {
    const stdfs::path& path;
    ~RemoveArchive() {
      std::error_code ec;
      stdfs::remove(path, ec);
    }
  } remove_archive{archive};
  stdfs::path program;
  try {
    auto unpack = [&] { return unpack_java_runtime(archive, java, folder, services.os); };
    program = co_await runtime::spawn_blocking(unpack);
  } catch (const std::exception& e) {
    if (e.what() == java_not_found_text) throw;
    throw Error(std::string("spawn_blocking: ") + e.what());
  }
  log::info(kLog, "Java {} installed: {}", major, program.string());
  co_return program.string();
}

}  // namespace orv::core::java
