/*
 * Runs a loader's installer jar in a child Java process and reports failure as an Error.
 * run_forge_installer starts the child, lets two spawned tasks empty its output streams, waits for
 * the exit and then for both readers. The readers share their state with it through StreamReader,
 * whose event marks the last line as final. Blocking calls run on the blocking pool.
 * ensure_launcher_profiles is a separate step that run_forge_installer does not call.
 */
#include "core/loader/installer.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"
#include "base/log.hpp"
#include "core/loader/answers.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/event.hpp"
#include "records/json/write.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <memory>

namespace orv::core::loader {

namespace {

namespace stdfs = std::filesystem;
using platform::ChildProcess;
using platform::Stream;
using runtime::spawn_blocking;
using runtime::Task;

// One stream of the installer, read to its end on the blocking pool.
struct StreamReader {
  runtime::Event done;
  std::optional<std::string> last_line;  // standard error only; set before `done`
};

void drain(ChildProcess& child, Stream stream, StreamReader& reader) {
  try {
    while (auto raw = child.read_line(stream)) {
      // Bytes that are not UTF-8 are replaced, and the stream is read on: an installer
      // whose pipe nobody empties would stop.
      std::string line = records::json::lossy_utf8(*raw);
      if (stream == Stream::out) {
        log::debug(detail::kLog, "[NeoForge installer stdout] {}", line);
      } else {
        log::warn(detail::kLog, "[NeoForge installer stderr] {}", line);
        // Each line replaces the one before, an empty one included, so the final line of standard
        // error remains. If reading fails midway, the last line read so far is kept.
        reader.last_line = std::move(line);
      }
    }
  } catch (const std::exception& e) {
    log::warn(detail::kLog, "NeoForge installer output (pid {}): {}", child.pid(), e.what());
  }
}

Task<void> read_stream(std::shared_ptr<ChildProcess> child, Stream stream, std::shared_ptr<StreamReader> reader) {
  // The job owns its handles, so the child and the reader outlive a run_forge_installer that has
  // already thrown.
  auto job = [child, stream, reader] { drain(*child, stream, *reader); };
  try {
    co_await spawn_blocking(job);
  } catch (const std::exception& e) {
    log::warn(detail::kLog, "NeoForge installer output not read: {}", e.what());
  }
  // Reached after a failed read too; without it run_forge_installer would wait forever.
  reader->done.set();
}

}  // namespace

Task<void> ensure_launcher_profiles(stdfs::path data_dir) {
  auto job = [&] {
    const stdfs::path file = data_dir / launcher_profiles_name;
    struct stat seen {};
    // Whatever exists under the name is left as it is, so profiles already there are never
    // overwritten.
    if (::stat(file.c_str(), &seen) == 0) return;
    try {
      fs::write_atomic(file, launcher_profiles_text);
    } catch (const Error& e) {
      throw Error(std::string("IO error: ") + e.what());
    }
  };
  co_await spawn_blocking(job);
}

// Code 1 with the last line "No space" gives "exit code 1 — No space". An end by signal 9 shows as
// "exit code -9", and -1 stands for a status with neither.
std::string installer_exit_detail(const platform::ExitStatus& status, const std::optional<std::string>& last_error_line) {
  const int code = status.code ? *status.code : status.signal ? -*status.signal : -1;
  std::string detail = fmt::format("exit code {}", code);
  if (last_error_line) detail += " \u2014 " + *last_error_line;
  return detail;
}

Task<void> run_forge_installer(stdfs::path java, stdfs::path installer, stdfs::path data_dir) {
  platform::ProcessOptions options;
  options.program = java;
  // Headless mode lets the installer run without a display. The data directory is both the install
  // target and the working directory.
  options.args = {"-Djava.awt.headless=true", "-jar", installer.string(), "--installClient", data_dir.string()};
  options.working_dir = data_dir;

  std::shared_ptr<ChildProcess> child;
  std::string failure;
  try {
    auto start = [&] { return std::make_shared<ChildProcess>(ChildProcess::spawn(options)); };
    child = co_await spawn_blocking(start);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) throw Error("Launch error: Failed to start NeoForge installer: " + failure);
  log::info(detail::kLog, "NeoForge installer {} started (pid {})", installer.string(), child->pid());

  auto out = std::make_shared<StreamReader>();
  auto err = std::make_shared<StreamReader>();
  const auto ex = co_await asio::this_coro::executor;
  // The readers must start before the wait below: an installer blocked on a full pipe would never
  // exit.
  runtime::spawn(ex, read_stream(child, Stream::out, out));
  runtime::spawn(ex, read_stream(child, Stream::err, err));

  platform::ExitStatus status;
  try {
    auto wait = [&] { return child->wait(); };
    status = co_await spawn_blocking(wait);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) throw Error("Launch error: NeoForge installer error: " + failure);
  // The process can end while its last output is still in the pipe. Waiting for the readers makes
  // last_line complete before it goes into the error text, and gets the remaining output logged on
  // success too.
  co_await err->done.wait();
  co_await out->done.wait();
  if (status.success()) co_return;
  throw Error("Launch error: Installer fehlgeschlagen: " + installer_exit_detail(status, err->last_line));
}

}  // namespace orv::core::loader
