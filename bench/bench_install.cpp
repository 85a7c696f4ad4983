// Game-version install benchmark. A synthetic version shaped like a real one (the real
// 1.20.1 version file's libraries and rules, each payload replaced by made bytes of its
// real size with real digests, a 23 MB client jar, and an asset index of 4,000 objects
// of 1-200 KB) is served by a local keep-alive server in a process of its own, and
// installed by install_version, each run in a fresh process so that its CPU time and
// peak memory are its own:
//   cold     empty data directory
//   warm     everything present
//   damaged  a byte flipped in the client jar, one library and one object, one object
//            deleted: exactly those four are fetched again
// beside two ceilings measured in the same run: the plain download of the same files
// over 8 kept-alive connections, written to disk without verification (curl
// --parallel --parallel-max 8, and 8 threads of plain libcurl; the faster counts), and
// reading plus SHA-1 of every file with 8 workers.
//
//   bench_install [runs]      (default 5, at least 5; medians are printed)

#include "base/fs.hpp"
#include "child_run.hpp"
#include "install_mirror.hpp"
#include "plain_download.hpp"
#include "core/download/digest.hpp"
#include "core/download/manager.hpp"
#include "core/download/progress.hpp"
#include "core/http/client.hpp"
#include "core/http/endpoints.hpp"
#include "core/runtime/queue.hpp"
#include "core/runtime/runtime.hpp"
#include "core/version/asset_index.hpp"
#include "core/version/install.hpp"
#include "core/version/library_files.hpp"
#include "core/version/version_io.hpp"
#include "records/download.hpp"
#include "support/file_server.hpp"
#include "support/game_mirror.hpp"
#include "support/temp_dir.hpp"

#include <curl/curl.h>
#include <fmt/format.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using orv::bench::checked;

namespace stdfs = std::filesystem;
namespace v = orv::core::version;
namespace dl = orv::core::download;
namespace rt = orv::core::runtime;
using Clock = std::chrono::steady_clock;

const orv::platform::OsInfo kOs = orv::bench::kBenchOs;

// What one timed run measured, written through a pipe by the process that ran it.
struct Sample {
  double wall = 0;  // seconds
  double cpu = 0;   // user + system seconds
  long peak_kib = 0;
  long completed = 0;  // files fetched (install runs)
  long skipped = 0;
  double first_bytes = 0;  // install runs: seconds to the first file's first bytes
  double last_done = 0;    // ... and to the last file done
  bool ok = false;
  char error[200] = {};
};


// Runs `body` in a child process and returns what it measured.
template <class F>
Sample in_child(F body) {
  return orv::bench::in_child<Sample>(body, orv::bench::note_cpu_and_peak<Sample>);  // children: curl, for the ceiling
}

using orv::bench::origin;

void install_once(const stdfs::path& data_dir, const std::string& version_id, int port, Sample& s) {
  auto run = orv::bench::install_once(data_dir, data_dir / "instances" / "Bench", version_id, port);
  s.wall = run.wall;
  s.completed = run.completed;
  s.skipped = run.skipped;
  s.first_bytes = run.first_bytes;
  s.last_done = run.last_done;
}

// The files an install of the version fetches, read from its installed version file.
std::vector<orv::records::DownloadTask> version_tasks(const stdfs::path& data_dir, const std::string& id, int port) {
  const auto version = v::parse_version_json(orv::fs::read_file(data_dir / "versions" / id / (id + ".json")));
  const auto index = v::parse_asset_index(
      orv::fs::read_file(data_dir / "assets/indexes" / (version.asset_index.id + ".json")));
  std::vector<orv::records::DownloadTask> tasks;
  tasks.push_back(v::client_task(version, data_dir / "versions"));
  auto libs = v::library_tasks(version, kOs, data_dir / "libraries");
  auto objects = v::asset_tasks(index, data_dir / "assets/objects", origin(port));
  tasks.insert(tasks.end(), libs.begin(), libs.end());
  tasks.insert(tasks.end(), objects.begin(), objects.end());
  // One per destination, as the engine merges them.
  std::sort(tasks.begin(), tasks.end(), [](const auto& a, const auto& b) { return a.dest < b.dest; });
  tasks.erase(std::unique(tasks.begin(), tasks.end(), [](const auto& a, const auto& b) { return a.dest == b.dest; }),
              tasks.end());
  return tasks;
}

// curl over 8 kept-alive connections, every file written to disk, nothing verified.
void curl_once(const std::vector<orv::records::DownloadTask>& tasks, const stdfs::path& root,
               const stdfs::path& data_dir, Sample& s) {
  const stdfs::path config = root.parent_path() / "curl.config";
  {
    std::ofstream out(config);
    for (const auto& t : tasks) {
      const auto rel = stdfs::relative(t.dest, data_dir);
      out << "url = \"" << t.url << "\"\noutput = \"" << (root / rel).string() << "\"\n";
    }
  }
  const std::string config_arg = config.string();
  const char* argv[] = {"curl", "--parallel", "--parallel-max", "8", "--create-dirs", "-s", "-f", "-K",
                        config_arg.c_str(), nullptr};
  const auto start = Clock::now();
  // Its progress meter shows even with -s in parallel mode: stderr goes nowhere.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int spawned = ::posix_spawnp(&pid, "curl", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("curl could not be started");
  int status = 0;
  ::waitpid(pid, &status, 0);
  s.wall = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("curl failed");
}

// The same with 8 threads of plain libcurl (plain_download.hpp).
void libcurl_once(const std::vector<orv::records::DownloadTask>& tasks, const stdfs::path& root,
                  const stdfs::path& data_dir, Sample& s) {
  std::vector<std::pair<std::string, stdfs::path>> files;
  for (const auto& t : tasks) files.emplace_back(t.url, root / stdfs::relative(t.dest, data_dir));
  s.wall = orv::bench::libcurl_download(files);
}

// Read plus SHA-1 of every file with 8 workers.
void hash_once(const std::vector<orv::records::DownloadTask>& tasks, Sample& s) {
  std::atomic<std::size_t> next{0};
  std::atomic<long> wrong{0};
  const auto start = Clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t)
    workers.emplace_back([&] {
      std::string buffer;
      for (std::size_t i = next++; i < tasks.size(); i = next++)
        if (dl::hash_file_hex(tasks[i].dest, dl::DigestKind::sha1, buffer) != tasks[i].expected_sha1) ++wrong;
    });
  for (auto& w : workers) w.join();
  s.wall = std::chrono::duration<double>(Clock::now() - start).count();
  if (wrong) throw std::runtime_error("a file did not hash to its digest");
}

void flip_byte(const stdfs::path& p) {
  std::string bytes = orv::fs::read_file(p);
  bytes[bytes.size() / 3] ^= 0x01;
  orv::fs::write_atomic(p, bytes);
}

using orv::bench::median;

using Row = orv::bench::Row<Sample>;

}  // namespace

int main(int argc, char** argv) {
  const int runs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 5);
  orv::test::TempDir scratch("orvikan-bench-install");
  const stdfs::path data_dir = scratch / "data";
  const stdfs::path plain = scratch / "plain";

  orv::bench::MirrorProcess mirror = orv::bench::start_mirror(orv::bench::install_plan());
  const std::string id = "1.20.1";

  Row cold{"cold install"}, warm{"warm install"}, damaged{"damaged install"}, curl_row{"download ceiling (curl)"},
      libcurl_row{"download ceiling (libcurl)"}, hash_row{"hash ceiling (8 workers)"};

  // Cold runs and the download ceiling take turns going first.
  std::vector<orv::records::DownloadTask> tasks;
  for (int r = 0; r < runs; ++r) {
    auto run_cold = [&] {
      stdfs::remove_all(data_dir);
      cold.samples.push_back(
          checked(in_child([&](Sample& s) { install_once(data_dir, id, mirror.port, s); }), "cold install"));
    };
    auto run_curl = [&] {
      if (tasks.empty()) return;
      stdfs::remove_all(plain);
      stdfs::create_directories(plain);
      curl_row.samples.push_back(checked(in_child([&](Sample& s) { curl_once(tasks, plain, data_dir, s); }), "curl"));
      stdfs::remove_all(plain);
      libcurl_row.samples.push_back(
          checked(in_child([&](Sample& s) { libcurl_once(tasks, plain, data_dir, s); }), "libcurl"));
    };
    if (r % 2 == 0) {
      run_cold();
      if (tasks.empty()) tasks = version_tasks(data_dir, id, mirror.port);
      run_curl();
    } else {
      run_curl();
      run_cold();
    }
  }
  stdfs::remove_all(plain);
  if (curl_row.samples.size() < static_cast<std::size_t>(runs)) {
    stdfs::create_directories(plain);
    curl_row.samples.push_back(checked(in_child([&](Sample& s) { curl_once(tasks, plain, data_dir, s); }), "curl"));
    stdfs::remove_all(plain);
    libcurl_row.samples.push_back(
        checked(in_child([&](Sample& s) { libcurl_once(tasks, plain, data_dir, s); }), "libcurl"));
    stdfs::remove_all(plain);
  }

  std::size_t files = tasks.size();
  double mb = 0;
  std::vector<double> object_sizes;
  for (const auto& t : tasks) {
    mb += static_cast<double>(*t.expected_size) / 1e6;
    if (t.dest.string().find("assets/objects") != std::string::npos)
      object_sizes.push_back(static_cast<double>(*t.expected_size) / 1024);
  }

  for (int r = 0; r < runs; ++r) {
    auto run_warm = [&] {
      warm.samples.push_back(
          checked(in_child([&](Sample& s) { install_once(data_dir, id, mirror.port, s); }), "warm install"));
    };
    auto run_hash = [&] { hash_row.samples.push_back(checked(in_child([&](Sample& s) { hash_once(tasks, s); }), "hash")); };
    if (r % 2 == 0) {
      run_warm();
      run_hash();
    } else {
      run_hash();
      run_warm();
    }
  }

  // The damaged files: the client jar, the first library, two objects.
  stdfs::path client, library;
  std::vector<stdfs::path> objects;
  for (const auto& t : tasks) {
    const std::string d = t.dest.string();
    if (d.find("/assets/objects/") != std::string::npos)
      objects.push_back(t.dest);
    else if (d.find("/libraries/") != std::string::npos) {
      if (library.empty()) library = t.dest;
    } else if (d.ends_with(".jar"))
      client = t.dest;
  }
  const stdfs::path object = objects.at(0), gone = objects.at(1);
  for (int r = 0; r < runs; ++r) {
    // Damaged in a process of its own, so that this one's heap stays small for the next fork.
    in_child([&](Sample&) {
      flip_byte(client);
      flip_byte(library);
      flip_byte(object);
      stdfs::remove(gone);
    });
    Sample s = checked(in_child([&](Sample& s) { install_once(data_dir, id, mirror.port, s); }), "damaged install");
    if (s.completed != 4) fmt::print(stderr, "damaged run {} fetched {} files, not 4\n", r + 1, s.completed);
    damaged.samples.push_back(s);
  }

  ::kill(mirror.pid, SIGTERM);
  ::waitpid(mirror.pid, nullptr, 0);

  fmt::print("version {}: {} files ({} objects, median {:.1f} KiB), {:.1f} MB; {} runs each, medians\n", id, files,
             object_sizes.size(), median(object_sizes), mb, runs);
  fmt::print("{:<26} {:>8} {:>9} {:>8} {:>8} {:>9} {:>8}\n", "", "wall s", "files/s", "MB/s", "CPU s", "peak MiB",
             "fetched");
  for (const Row* row : {&curl_row, &libcurl_row, &cold, &hash_row, &warm, &damaged}) {
    const double w = row->wall();
    const bool install = row == &cold || row == &warm || row == &damaged;
    fmt::print("{:<26} {:>8.3f} {:>9.0f} {:>8.1f} {:>8.2f} {:>9}", row->name, w, files / w, mb / w, row->cpu(),
               install ? fmt::format("{:.1f}", row->peak_mib()) : std::string("-"));
    if (install) fmt::print(" {:>8}", row->samples.back().completed);
    fmt::print("\n");
  }
  const double download_ceiling = std::min(curl_row.wall(), libcurl_row.wall());
  const double cold_ratio = cold.wall() / download_ceiling;
  const double warm_ratio = warm.wall() / hash_row.wall();
  double peak = 0;
  for (const Row* row : {&cold, &warm, &damaged}) peak = std::max(peak, row->peak_mib());
  bool repaired = true;
  for (const auto& s : damaged.samples) repaired = repaired && s.completed == 4;
  // Where the cold install's time goes: before the first bytes (manifest, version file,
  // index, tasks), the transfer, and after the last file (natives, the end).
  const double first = cold.median_of([](const Sample& s) { return s.first_bytes; });
  const double last = cold.median_of([](const Sample& s) { return s.last_done; });
  fmt::print("cold install phases: first bytes at {:.3f} s, last file done at {:.3f} s, returned at {:.3f} s\n",
             first, last, cold.wall());
  fmt::print("cold / download ceiling: {:.2f}x (target 1.2x; the faster ceiling)\n", cold_ratio);
  fmt::print("warm / hash ceiling:     {:.2f}x (target 1.15x)\n", warm_ratio);
  fmt::print("damaged runs fetched exactly 4 files: {}\n", repaired ? "yes" : "no");
  fmt::print("peak memory: {:.1f} MiB (target 40 MiB)\n", peak);
  return 0;
}
