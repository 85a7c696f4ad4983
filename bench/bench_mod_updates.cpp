// Mod update check benchmark. An instance with 300 jars of sizes shaped like the real pack
// indexes' (a fixed seed; about 300 MB, median about 300 KB, a tail up to 30 MB), all
// tracked by rows, is checked with check_mod_updates against a loopback Modrinth stand-in
// that knows every digest (200 of them with a newer version), each run in a fresh process
// so that its CPU time and peak memory are its own, beside a ceiling measured in the same
// run: the same jars read and hashed with SHA-512 by 8 threads, then one POST of the same
// body to the same stand-in with plain libcurl. The jars are in the page cache for both.
//
//   bench_mod_updates [runs]      (default 5, at least 5; medians are printed)

#include "child_run.hpp"
#include "core/curseforge/client.hpp"
#include "core/download/digest.hpp"
#include "core/http/client.hpp"
#include "core/http/endpoints.hpp"
#include "core/instance/manage.hpp"
#include "core/launch/running.hpp"
#include "core/modrinth/client.hpp"
#include "core/mods/updates.hpp"
#include "core/runtime/runtime.hpp"
#include "db/database.hpp"
#include "db/queries/mods.hpp"
#include "platform/credential_store.hpp"
#include "records/json/write.hpp"
#include "support/temp_dir.hpp"
#include "support/test_http_server.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using orv::bench::checked;

namespace stdfs = std::filesystem;
namespace dl = orv::core::download;
namespace rt = orv::core::runtime;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr int kJars = 300;
constexpr int kNewer = 200;

// What one timed run measured, written through a pipe by the process that ran it.
struct Sample {
  double wall = 0;  // seconds
  double cpu = 0;   // user + system seconds of the measured part
  long peak_kib = 0;
  long updates = 0;  // entries the check found
  bool ok = false;
  char name[64] = {};
  char error[200] = {};
};

double cpu_seconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return secs(u.ru_utime) + secs(u.ru_stime);
}

template <class F>
Sample in_child(F body) {
  return orv::bench::in_child<Sample>(
      body, [](Sample& s, const rusage& self, const rusage&) { s.peak_kib = self.ru_maxrss; });
}

// Times `body` in the child: wall and CPU of just that part.
template <class F>
void measured(Sample& s, F body) {
  const double cpu0 = cpu_seconds();
  const auto start = Clock::now();
  body();
  s.wall = std::chrono::duration<double>(Clock::now() - start).count();
  s.cpu = cpu_seconds() - cpu0;
}

// Sizes shaped like the real pack indexes: log-normal around 300 KB, a tail to 30 MB.
std::vector<std::size_t> jar_sizes() {
  std::mt19937_64 rng(30);
  std::lognormal_distribution<double> size(std::log(300'000.0), 1.7);
  std::vector<std::size_t> sizes;
  for (int i = 0; i < kJars; ++i)
    sizes.push_back(static_cast<std::size_t>(std::clamp(size(rng), 8'000.0, 30'000'000.0)));
  return sizes;
}

struct Jar {
  stdfs::path path;
  std::string sha512;
  std::size_t size = 0;
};

// Writes the jars of incompressible bytes a megabyte at a time and hashes them as written.
std::vector<Jar> write_jars(const stdfs::path& mods) {
  std::mt19937_64 rng(31);
  std::vector<Jar> jars;
  std::string chunk;
  for (const std::size_t size : jar_sizes()) {
    Jar jar{mods / fmt::format("mod-{:03}.jar", jars.size()), {}, size};
    const int fd = ::open(jar.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + jar.path.string());
    dl::Digest digest(dl::DigestKind::sha512);
    for (std::size_t left = size; left > 0;) {
      chunk.resize(std::min<std::size_t>(left, 1 << 20));
      for (std::size_t i = 0; i + 8 <= chunk.size(); i += 8) {
        const std::uint64_t v = rng();
        std::memcpy(chunk.data() + i, &v, 8);
      }
      digest.update(chunk);
      if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
        throw std::runtime_error("cannot write " + jar.path.string());
      left -= chunk.size();
    }
    ::close(fd);
    jar.sha512 = digest.hex();
    jars.push_back(std::move(jar));
  }
  return jars;
}

// The stand-in's answer: every digest known, the first kNewer with a newer file.
std::string update_answer(const std::vector<Jar>& jars) {
  json answer = json::object();
  for (std::size_t i = 0; i < jars.size(); ++i) {
    const bool newer = static_cast<int>(i) < kNewer;
    const std::string project = fmt::format("proj{:04}", i);
    const std::string sha512 = newer ? std::string(128, "0123456789abcdef"[i % 16]) : jars[i].sha512;
    json file = {{"hashes", {{"sha512", sha512}, {"sha1", std::string(40, 'a')}}},
                 {"url", fmt::format("https://cdn.modrinth.com/data/{}/versions/v2/mod-{:03}-2.jar", project, i)},
                 {"filename", fmt::format("mod-{:03}-2.jar", i)},
                 {"primary", true},
                 {"size", jars[i].size},
                 {"file_type", nullptr}};
    answer[jars[i].sha512] = {{"game_versions", {"1.20.1"}},
                              {"loaders", {"fabric"}},
                              {"id", fmt::format("ver{:04}", i)},
                              {"project_id", project},
                              {"author_id", "iRtG8gdL"},
                              {"featured", true},
                              {"name", fmt::format("Mod {} 2.0", i)},
                              {"version_number", "2.0"},
                              {"changelog", "Fixes and changes."},
                              {"date_published", "2026-08-06T19:40:10.637955Z"},
                              {"downloads", 211270},
                              {"version_type", "release"},
                              {"status", "listed"},
                              {"files", json::array({file})},
                              {"dependencies", json::array()}};
  }
  return answer.dump();
}

// The body the check sends, as the ceiling sends it.
std::string update_body(const std::vector<Jar>& jars) {
  std::vector<std::string> hashes;
  for (const auto& jar : jars) hashes.push_back(jar.sha512);
  return R"({"hashes":)" + orv::records::json::to_json(hashes) +
         R"(,"algorithm":"sha512","loaders":["fabric"],"game_versions":["1.20.1"]})";
}

struct Store {
  orv::platform::MemoryCredentialStore credentials;
  orv::db::PoolPtr db;
  explicit Store(const stdfs::path& data_dir) : db(orv::db::open_pool(data_dir / "orvik.db", credentials)) {}
};

// The instance and one row per jar, in a process of its own.
void create_once(const stdfs::path& data_dir, Sample& s) {
  Store store(data_dir);
  auto running = orv::core::launch::make_running_instances();
  rt::Runtime runtime;
  orv::records::CreateInstanceRequest req{"Bench", "1.20.1", "fabric", "0.15.11", 1024, 4096, std::nullopt};
  const auto made = runtime.block_on(orv::core::instance::create_instance({*store.db, data_dir, running}, req));
  for (int i = 0; i < kJars; ++i)
    orv::db::db_insert_installed_mod(*store.db, {fmt::format("row-{:03}", i), made.id, fmt::format("proj{:04}", i),
                                                 "ver-old", fmt::format("mod-{:03}.jar", i), std::nullopt, "modrinth",
                                                 fmt::format("2026-01-01T00:00:{:02}+00:00", i % 60)});
  std::snprintf(s.name, sizeof s.name, "%s", made.id.c_str());
}

void check_once(const stdfs::path& data_dir, const std::string& id, const std::string& origin, Sample& s) {
  Store store(data_dir);
  rt::Runtime runtime;
  const orv::core::http::Endpoints endpoints = orv::core::http::Endpoints{}.at_origin(origin);
  orv::core::http::HttpClient http;
  const orv::core::modrinth::ModrinthClient modrinth(http, endpoints.modrinth_api);
  const orv::core::curseforge::CurseForgeClient curseforge(http, endpoints, std::nullopt);
  const orv::core::mods::UpdateCheckContext ctx{*store.db, data_dir, modrinth, curseforge};
  measured(s, [&] {
    const auto updates = runtime.block_on(orv::core::mods::check_mod_updates(ctx, id));
    s.updates = static_cast<long>(updates.size());
  });
}

// Reading and SHA-512 of the jars by 8 threads, then the one POST with plain libcurl.
void ceiling_once(const std::vector<Jar>& jars, const std::string& url, const std::string& body, Sample& s) {
  measured(s, [&] {
    std::atomic<std::size_t> next{0};
    std::atomic<long> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t)
      workers.emplace_back([&] {
        std::string buffer;
        for (std::size_t i = next++; i < jars.size(); i = next++)
          if (dl::hash_file_hex(jars[i].path, dl::DigestKind::sha512, buffer) != jars[i].sha512) ++wrong;
      });
    for (auto& w : workers) w.join();
    if (wrong) throw std::runtime_error("a jar did not hash to its digest");

    CURL* h = curl_easy_init();
    std::string answer;
    auto write = +[](char* data, size_t size, size_t n, void* out) -> size_t {
      static_cast<std::string*>(out)->append(data, size * n);
      return size * n;
    };
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    const CURLcode rc = curl_easy_perform(h);
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    if (rc != CURLE_OK || answer.empty()) throw std::runtime_error("the POST failed");
  });
}

double load_average() {
  double load[1] = {0};
  return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

using Row = orv::bench::Row<Sample>;

}  // namespace

int main(int argc, char** argv) {
  const int runs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 5);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  orv::test::TempDir scratch("orvikan-bench-mod-updates");
  const stdfs::path data_dir = scratch / "data";
  stdfs::create_directories(data_dir);

  const std::string id = checked(in_child([&](Sample& s) { create_once(data_dir, s); }), "create").name;
  const std::vector<Jar> jars = write_jars(data_dir / "instances" / "Bench" / "mods");
  std::vector<std::size_t> sizes;
  double mb = 0;
  for (const auto& jar : jars) {
    sizes.push_back(jar.size);
    mb += static_cast<double>(jar.size) / 1e6;
  }
  std::sort(sizes.begin(), sizes.end());

  orv::test::TestHttpServer server;
  server.on("/v2/version_files/update", orv::test::Reply::json(update_answer(jars)));
  const std::string body = update_body(jars);
  const std::string url = server.url("/v2/version_files/update");

  Row check{"check_mod_updates"}, ceiling{"ceiling (8 x SHA-512 + POST)"};
  for (int r = 0; r < runs; ++r) {
    auto run_check = [&] {
      check.samples.push_back(
          checked(in_child([&](Sample& s) { check_once(data_dir, id, server.base_url(), s); }), "check"));
    };
    auto run_ceiling = [&] {
      ceiling.samples.push_back(checked(in_child([&](Sample& s) { ceiling_once(jars, url, body, s); }), "ceiling"));
    };
    if (r % 2 == 0) {
      run_check();
      run_ceiling();
    } else {
      run_ceiling();
      run_check();
    }
  }

  fmt::print("instance: {} jars, {:.1f} MB (median {:.0f} KB, largest {:.1f} MB); stand-in: {} known, {} newer; "
             "{} runs each, medians; load average {:.2f}\n",
             jars.size(), mb, static_cast<double>(sizes[sizes.size() / 2]) / 1e3,
             static_cast<double>(sizes.back()) / 1e6, jars.size(), kNewer, runs, load_average());
  fmt::print("{:<30} {:>8} {:>8} {:>9} {:>8}\n", "", "wall s", "cpu s", "peak MiB", "updates");
  for (const Row* row : {&ceiling, &check})
    fmt::print("{:<30} {:>8.3f} {:>8.3f} {:>9.1f} {:>8}\n", row->name, row->wall(), row->cpu(), row->peak_mib(),
               row == &check ? std::to_string(check.samples.back().updates) : std::string("-"));
  fmt::print("check / ceiling: {:.2f}x wall, {:.2f}x cpu (target 1.2x)\n", check.wall() / ceiling.wall(),
             check.cpu() / ceiling.cpu());
  fmt::print("peak memory of the check: {:.1f} MiB (target 50 MiB)\n", check.peak_mib());
  curl_global_cleanup();
  return check.samples.back().updates == kNewer ? 0 : 1;
}
