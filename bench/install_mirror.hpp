#pragma once
// What the install and launch benchmarks share: a synthetic version shaped like 1.20.1
// (the real version file's libraries and rules, each payload replaced by made bytes of
// its real size with real digests, a 23 MB client jar, and an asset index of 4,000
// objects of 1-200 KB) served by a local keep-alive server in a process of its own, and
// one install_version run against it.

#include "core/download/manager.hpp"
#include "core/download/progress.hpp"
#include "core/http/client.hpp"
#include "core/http/endpoints.hpp"
#include "core/runtime/queue.hpp"
#include "core/runtime/runtime.hpp"
#include "core/version/install.hpp"
#include "records/download.hpp"
#include "support/file_server.hpp"
#include "support/game_mirror.hpp"
#include "support/temp_dir.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace orv::bench {

inline const platform::OsInfo kBenchOs{"linux", "x86_64", "64"};

// 4,000 sizes of 1-200 KB, half of them under about 8 KB, about 250 MB in all.
inline std::vector<std::size_t> bench_asset_sizes() {
  std::mt19937_64 rng(20);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<std::size_t> sizes;
  for (int i = 0; i < 4000; ++i) {
    double p = u(rng);
    double kib = p < 0.52   ? std::exp(std::log(1.0) + u(rng) * (std::log(8.0) - std::log(1.0)))
                 : p < 0.58 ? std::exp(std::log(8.0) + u(rng) * (std::log(64.0) - std::log(8.0)))
                            : 64.0 + u(rng) * 136.0;
    sizes.push_back(static_cast<std::size_t>(kib * 1024));
  }
  return sizes;
}

// The mirror's plan: 1.20.1 with the sizes above; `adjust` may change it.
inline test::MirrorPlan install_plan(const std::function<void(test::MirrorPlan&)>& adjust = {}) {
  test::MirrorPlan plan;
  plan.version = nlohmann::json::parse(test::test_data("mojang/versions/1.20.1.json"));
  plan.client_size = 23 * 1000 * 1000;
  plan.assets = bench_asset_sizes();
  if (adjust) adjust(plan);
  return plan;
}

// A process of its own that serves the files `build` makes for the server's origin
// ("http://127.0.0.1:PORT"): it takes its port first, builds, starts answering, writes
// the port and then waits to be stopped.
struct MirrorProcess {
  pid_t pid = -1;
  int port = 0;
};

using ServedFiles = std::map<std::string, std::string>;  // path on the server -> body

// `before_answer`, when given, runs before each answer (a delay for some paths).
inline MirrorProcess start_served(const std::function<ServedFiles(const std::string& origin)>& build,
                                  std::function<void(std::string_view path)> before_answer = {}) {
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  MirrorProcess m;
  m.pid = ::fork();
  if (m.pid == 0) {
    ::close(fds[0]);
    auto files = std::make_shared<ServedFiles>();
    test::FileServer server([files, before_answer](std::string_view path) -> std::optional<std::string_view> {
      if (before_answer) before_answer(path);
      auto it = files->find(std::string(path));
      if (it == files->end()) return std::nullopt;
      return std::string_view(it->second);
    });
    *files = build(server.url(""));
    const int port = server.port();
    (void)!::write(fds[1], &port, sizeof port);
    ::close(fds[1]);
    ::pause();
    ::_exit(0);
  }
  ::close(fds[1]);
  if (::read(fds[0], &m.port, sizeof m.port) != sizeof m.port) {
    fmt::print(stderr, "mirror process failed\n");
    std::exit(1);
  }
  ::close(fds[0]);
  return m;
}

// `extra` may add files once the server's origin is known.
using ExtraFiles = std::function<void(ServedFiles& files, const std::string& origin)>;

// The game mirror of `plan`, served so.
inline MirrorProcess start_mirror(const test::MirrorPlan& plan, const ExtraFiles& extra = {}) {
  return start_served([&](const std::string& origin) {
    ServedFiles files = test::build_mirror(origin, plan).files;
    if (extra) extra(files, origin);
    return files;
  });
}

inline std::string origin(int port) { return fmt::format("http://127.0.0.1:{}", port); }

struct InstallRun {
  double wall = 0;     // seconds
  long completed = 0;  // files fetched
  long skipped = 0;
  // Seconds from the start to the first "downloading" record (a file's first bytes), and
  // to the last file reported complete or skipped, as the forwarder saw them; 0 for none.
  double first_bytes = 0;
  double last_done = 0;
};

// One install in this process, with progress records made into JSON as the command's
// forwarder does.
inline InstallRun install_once(const std::filesystem::path& data_dir, const std::filesystem::path& instance_dir,
                               const std::string& version_id, int port) {
  namespace dl = core::download;
  core::runtime::Runtime runtime;
  core::http::HttpClient http;
  auto downloader = std::make_shared<dl::DownloadManager>(http);
  auto completed = std::make_shared<std::atomic<long>>(0);
  auto skipped = std::make_shared<std::atomic<long>>(0);
  using Clock = std::chrono::steady_clock;
  struct Marks {
    Clock::time_point start = Clock::now();
    std::atomic<double> first_bytes{0}, last_done{0};
    double since_start() const { return std::chrono::duration<double>(Clock::now() - start).count(); }
  };
  auto marks = std::make_shared<Marks>();
  auto queue = std::make_shared<dl::ProgressQueue>(core::version::install_progress_queue);
  core::runtime::spawn_forwarder<records::DownloadProgress>(
      runtime.executor(), queue, [completed, skipped, marks](records::DownloadProgress p) {
        std::string json = records::download_progress_to_json(p);
        const auto state = p.status.state;
        if (state == records::DownloadState::downloading && marks->first_bytes.load() == 0)
          marks->first_bytes = marks->since_start();
        if (state == records::DownloadState::complete) ++*completed;
        if (state == records::DownloadState::skipped) ++*skipped;
        if (state == records::DownloadState::complete || state == records::DownloadState::skipped)
          marks->last_done = marks->since_start();
      });
  core::version::InstallServices services{http, downloader, core::http::Endpoints{}.at_origin(origin(port)), kBenchOs};
  const auto start = marks->start;
  runtime.block_on(core::version::install_version(data_dir, instance_dir, version_id, std::move(services),
                                                  dl::ProgressSender(std::move(queue))));
  InstallRun run;
  run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The forwarder ends once it has passed on the last record.
  for (int i = 0; i < 1000 && completed->load() + skipped->load() < 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  run.completed = completed->load();
  run.skipped = skipped->load();
  run.first_bytes = marks->first_bytes.load();
  run.last_done = marks->last_done.load();
  return run;
}

}  // namespace orv::bench
