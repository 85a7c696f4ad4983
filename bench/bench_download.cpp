// Download engine benchmark: 4,000 files of 5-60 KB from a local keep-alive server,
// fetched by download_all with its 8 permits (SHA-1 verified, progress records turned
// into JSON by a forwarder, as a command does), beside a ceiling measured in the same
// run: the same files fetched and written by a minimal client over 8 kept-alive
// connections without verification. Prints the median of the runs and the engine's
// peak resident memory.
//
//   bench_download [files] [runs]      (defaults 4000 and 7)

#include "child_run.hpp"
#include "core/download/batch.hpp"
#include "core/download/digest.hpp"
#include "core/download/manager.hpp"
#include "core/runtime/queue.hpp"
#include "core/runtime/runtime.hpp"
#include "records/download.hpp"
#include "support/file_server.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace dl = orv::core::download;
namespace rt = orv::core::runtime;
namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Every file is a slice of one random block, so the server holds no per-file memory.
struct Corpus {
  std::string block;
  struct File {
    std::size_t offset, size;
    std::string sha1;
  };
  std::vector<File> files;
  std::uint64_t bytes = 0;

  explicit Corpus(std::size_t count) {
    std::mt19937_64 rng(42);
    block.resize(128 * 1024);
    for (auto& c : block) c = static_cast<char>(rng());
    std::uniform_int_distribution<std::size_t> size(5 * 1024, 60 * 1024), offset(0, 64 * 1024);
    for (std::size_t i = 0; i < count; ++i) {
      File f{offset(rng), size(rng), {}};
      dl::Digest d(dl::DigestKind::sha1);
      d.update(std::string_view(block).substr(f.offset, f.size));
      f.sha1 = d.hex();
      bytes += f.size;
      files.push_back(std::move(f));
    }
  }

  std::optional<std::string_view> lookup(std::string_view path) const {
    if (!path.starts_with("/f/")) return std::nullopt;
    std::size_t i = 0;
    auto [p, ec] = std::from_chars(path.data() + 3, path.data() + path.size(), i);
    if (ec != std::errc{} || i >= files.size()) return std::nullopt;
    return std::string_view(block).substr(files[i].offset, files[i].size);
  }

  stdfs::path dest(const stdfs::path& root, std::size_t i) const {
    return root / "objects" / files[i].sha1.substr(0, 2) / files[i].sha1;
  }
};

std::size_t rss_peak_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("VmHWM:")) return std::strtoul(line.c_str() + 6, nullptr, 10);
  return 0;
}

std::size_t rss_now_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("VmRSS:")) return std::strtoul(line.c_str() + 6, nullptr, 10);
  return 0;
}

void reset_rss_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// User and system seconds of the whole process (the server's threads too) so far.
std::pair<double, double> cpu_now() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return {s(u.ru_utime), s(u.ru_stime)};
}

// The ceiling: 8 threads, one kept-alive curl handle each (kept from run to run, as the
// engine keeps its client), files taken off one counter, each written with
// open/write/close into the same layout.
double ceiling_run(const Corpus& corpus, const orv::test::FileServer& server, const stdfs::path& root,
                   const std::vector<CURL*>& handles) {
  std::atomic<std::size_t> next{0};
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (CURL* h : handles) {
    threads.emplace_back([&, h] {
      std::string url;
      int fd = -1;
      auto write = +[](char* data, size_t size, size_t n, void* self) -> size_t {
        const int out = *static_cast<int*>(self);
        return ::write(out, data, size * n) == static_cast<ssize_t>(size * n) ? size * n : 0;
      };
      curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write);
      curl_easy_setopt(h, CURLOPT_WRITEDATA, &fd);
      curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024);
      for (std::size_t i = next++; i < corpus.files.size(); i = next++) {
        const stdfs::path dest = corpus.dest(root, i);
        fd = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {  // first file of its folder
          std::error_code ec;
          stdfs::create_directories(dest.parent_path(), ec);
          fd = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        }
        url = server.url("/f/" + std::to_string(i));
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        if (curl_easy_perform(h) != CURLE_OK) std::abort();
        ::close(fd);
      }
    });
  }
  for (auto& t : threads) t.join();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct EngineRun {
  double seconds;
  std::size_t peak_kib;    // resident peak of the whole process during the run
  std::size_t before_kib;  // resident just before it
  std::size_t records;
};

EngineRun engine_run(rt::Runtime& runtime, const dl::Downloader& downloader, const Corpus& corpus,
                     const orv::test::FileServer& server, const stdfs::path& root) {
  std::vector<orv::records::DownloadTask> tasks;
  tasks.reserve(corpus.files.size());
  for (std::size_t i = 0; i < corpus.files.size(); ++i) {
    orv::records::DownloadTask t;
    t.url = server.url("/f/" + std::to_string(i));
    t.dest = corpus.dest(root, i);
    t.expected_sha1 = corpus.files[i].sha1;
    t.expected_size = corpus.files[i].size;
    tasks.push_back(std::move(t));
  }
  const std::size_t before = rss_now_kib();
  reset_rss_peak();
  auto records = std::make_shared<std::atomic<std::size_t>>(0);
  auto queue = std::make_shared<dl::ProgressQueue>(512);
  // The sink goes with the forwarder, once it has passed on the last record.
  auto forwarding = std::make_shared<int>(0);
  const std::weak_ptr<int> forwarder_alive = forwarding;
  rt::spawn_forwarder<orv::records::DownloadProgress>(
      runtime.executor(), queue, [records, forwarding = std::move(forwarding)](orv::records::DownloadProgress p) {
        std::string json = orv::records::download_progress_to_json(p);
        if (!json.empty()) ++*records;
      });
  const auto start = Clock::now();
  const dl::BatchOutcome outcome =
      runtime.block_on(dl::download_all(downloader, std::move(tasks), dl::ProgressSender(std::move(queue))));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!outcome.failures.empty()) {
    fmt::print(stderr, "{} failures, first: {}\n", outcome.failures.size(), outcome.failures[0].reason);
    std::exit(1);
  }
  // The last records may still be on their way when the batch has answered.
  while (!forwarder_alive.expired()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return {seconds, rss_peak_kib(), before, records->load()};
}

using orv::bench::median;

}  // namespace

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 4000;
  const int runs = std::max(5, argc > 2 ? std::atoi(argv[2]) : 7);

  const Corpus corpus(count);
  orv::test::FileServer server([&corpus](std::string_view p) { return corpus.lookup(p); });
  const stdfs::path scratch = stdfs::temp_directory_path() / fmt::format("orvikan-bench-{}", ::getpid());
  curl_global_init(CURL_GLOBAL_DEFAULT);

  std::vector<CURL*> handles;
  for (int t = 0; t < 8; ++t) handles.push_back(curl_easy_init());

  rt::Runtime runtime;
  auto downloader = std::make_shared<dl::DownloadManager>(orv::core::http::HttpClient());
  const std::size_t baseline_kib = rss_now_kib();
  const double mb = static_cast<double>(corpus.bytes) / 1e6;
  fmt::print("{} files, {:.1f} MB, {} runs, {} runtime workers\n", count, mb, runs, runtime.workers());

  std::vector<double> engine_s, ceiling_s;
  double engine_user = 0, engine_sys = 0, ceiling_user = 0, ceiling_sys = 0;
  auto timed_cpu = [](double& user, double& sys, auto&& f) {
    const auto [u0, s0] = cpu_now();
    f();
    const auto [u1, s1] = cpu_now();
    user += u1 - u0;
    sys += s1 - s0;
  };
  std::size_t peak_kib = 0, growth_kib = 0, records = 0;
  for (int r = 0; r < runs; ++r) {
    const stdfs::path c = scratch / fmt::format("ceiling-{}", r), e = scratch / fmt::format("engine-{}", r);
    // Each timed phase starts with nothing dirty in the page cache, and the two take
    // turns going first.
    auto ceiling = [&] {
      ::sync();
      timed_cpu(ceiling_user, ceiling_sys, [&] { ceiling_s.push_back(ceiling_run(corpus, server, c, handles)); });
    };
    auto engine = [&] {
      ::sync();
      EngineRun run{};
      timed_cpu(engine_user, engine_sys, [&] { run = engine_run(runtime, downloader, corpus, server, e); });
      engine_s.push_back(run.seconds);
      peak_kib = std::max(peak_kib, run.peak_kib);
      growth_kib = std::max(growth_kib, run.peak_kib - std::min(run.peak_kib, run.before_kib));
      records = run.records;
    };
    if (r % 2 == 0) {
      ceiling();
      engine();
    } else {
      engine();
      ceiling();
    }
    fmt::print("run {}: ceiling {:8.0f} files/s   engine {:8.0f} files/s\n", r + 1, count / ceiling_s.back(),
               count / engine_s.back());
    stdfs::remove_all(c);
    if (r + 1 < runs) stdfs::remove_all(e);
  }

  // Every file already there with its SHA-1: the skip path.
  const stdfs::path last = scratch / fmt::format("engine-{}", runs - 1);
  ::sync();
  const EngineRun warm = engine_run(runtime, downloader, corpus, server, last);
  stdfs::remove_all(scratch);
  for (CURL* h : handles) curl_easy_cleanup(h);

  std::vector<double> ratios;
  for (std::size_t i = 0; i < engine_s.size(); ++i) ratios.push_back(ceiling_s[i] / engine_s[i]);
  const double ce = median(ceiling_s), en = median(engine_s);
  fmt::print("\nmedian of {} runs\n", runs);
  fmt::print("  ceiling (8 connections, no checks): {:8.0f} files/s  {:7.1f} MB/s\n", count / ce, mb / ce);
  fmt::print("  engine (download_all, 8 permits):   {:8.0f} files/s  {:7.1f} MB/s\n", count / en, mb / en);
  fmt::print("  engine / ceiling: {:.0f}% (median of the runs' own ratios: {:.0f}%)\n", 100 * ce / en,
             100 * median(ratios));
  const double per_file = 1e6 / static_cast<double>(count) / runs;
  fmt::print("  CPU per file, server included: ceiling {:.0f} us user + {:.0f} us system, engine {:.0f} us user + "
             "{:.0f} us system\n",
             ceiling_user * per_file, ceiling_sys * per_file, engine_user * per_file, engine_sys * per_file);
  fmt::print("  engine, every file present (skip):  {:8.0f} files/s\n", count / warm.seconds);
  fmt::print("  progress records per cold run: {} ({:.1f} per file)\n", records,
             static_cast<double>(records) / static_cast<double>(count));
  fmt::print("  peak resident memory during engine runs: {:.1f} MB (process before the runs: {:.1f} MB; "
             "largest rise during one engine run: {:.1f} MB)\n",
             static_cast<double>(peak_kib) / 1024, static_cast<double>(baseline_kib) / 1024,
             static_cast<double>(growth_kib) / 1024);
  fmt::print("  server: {} requests over {} connections, peak {} in flight\n", server.requests(),
             server.connections(), server.peak_in_flight());
  return 0;
}
