// Modpack install benchmark. A synthetic Modrinth pack (250 mods of 50 KB-5 MB with real
// SHA-1s; overrides of 1,500 small files and three 30 MB resource packs) is served with
// its files by a local keep-alive server in a process of its own, and installed by
// install_modpack on an empty data directory, each run in a fresh process so that its
// CPU time and peak memory are its own; beside it a ceiling measured in the same run: the
// plain download of the archive and the 250 files with 8 threads of libcurl (one
// kept-alive handle each), written to disk without verification, as bench_install's.
// The ceiling the install is held to takes the steps in the order an installer must:
// the archive, then its index, then the files the index names; the download of all of
// them at once, which no installer can do, is printed beside it.
//
// The same 250 mods and overrides as a CurseForge pack are installed by
// install_curseforge_modpack, each file's metadata answer delayed 50 ms; its ceiling is
// the same plain download plus 25 groups of 50 ms.
//
//   bench_modpack [runs]      (default 5, at least 5; medians are printed)

#include "app/state.hpp"
#include "base/fs.hpp"
#include "child_run.hpp"
#include "install_mirror.hpp"
#include "plain_download.hpp"
#include "core/archive/zip_reader.hpp"
#include "core/download/progress.hpp"
#include "core/modpack/install.hpp"
#include "core/runtime/queue.hpp"
#include "core/runtime/runtime.hpp"
#include "db/database.hpp"
#include "platform/credential_store.hpp"
#include "records/download.hpp"
#include "support/file_server.hpp"
#include "support/game_mirror.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_file.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using orv::bench::checked;

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Sample {
  double wall = 0;  // seconds
  double cpu = 0;   // user + system seconds
  long peak_kib = 0;
  bool ok = false;
  char error[200] = {};
};


template <class F>
Sample in_child(F body) {
  return orv::bench::in_child<Sample>(body, orv::bench::note_cpu_and_peak<Sample>);
}

std::string made_bytes(std::mt19937_64& rng, std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; i += 8) {
    const std::uint64_t v = rng();
    std::memcpy(out.data() + i, &v, std::min<std::size_t>(8, size - i));
  }
  return out;
}

struct PackPlan {
  std::size_t mods = 250;
  std::size_t small_overrides = 1500;
  std::size_t resource_packs = 3;
  std::size_t resource_pack_bytes = 30u << 20;
};

// The served files: the archive at /pack.mrpack and the mods at /mods/<n>.jar; and the
// same pack in the CurseForge form at /pack.zip, each mod's metadata at
// /v1/cf/mods/<1000 + n>/files/<n + 1>.
orv::bench::ServedFiles build_pack(const std::string& origin, const PackPlan& plan) {
  std::mt19937_64 rng(32);
  orv::bench::ServedFiles files;
  nlohmann::json index = {{"formatVersion", 1}, {"game", "minecraft"}, {"versionId", "1.0"}, {"name", "Bench"},
                          {"dependencies", {{"minecraft", "1.21.1"}, {"neoforge", "21.1.216"}}},
                          {"files", nlohmann::json::array()}};
  std::uniform_real_distribution<double> log_size(std::log(50e3), std::log(5e6));
  for (std::size_t i = 0; i < plan.mods; ++i) {
    const std::string path = fmt::format("/mods/{}.jar", i);
    std::string bytes = made_bytes(rng, static_cast<std::size_t>(std::exp(log_size(rng))));
    index["files"].push_back({{"path", fmt::format("mods/mod-{}.jar", i)},
                              {"hashes", {{"sha1", orv::test::sha1_hex(bytes)}, {"sha512", "not compared"}}},
                              {"env", {{"client", "required"}, {"server", "required"}}},
                              {"downloads", nlohmann::json::array({origin + path})},
                              {"fileSize", bytes.size()}});
    files[path] = std::move(bytes);
  }
  nlohmann::json manifest_files = nlohmann::json::array();
  for (std::size_t i = 0; i < plan.mods; ++i) {
    const auto& f = index["files"][i];
    manifest_files.push_back({{"projectID", 1000 + i}, {"fileID", i + 1}, {"required", true}});
    const nlohmann::json file = {{"id", i + 1},
                                 {"modId", 1000 + i},
                                 {"displayName", fmt::format("mod {}", i)},
                                 {"fileName", fmt::format("mod-{}.jar", i)},
                                 {"fileDate", "2024-01-01T00:00:00Z"},
                                 {"downloadCount", 1},
                                 {"downloadUrl", f["downloads"][0]},
                                 {"releaseType", 1},
                                 {"isAvailable", true},
                                 {"hashes", nlohmann::json::array({{{"value", f["hashes"]["sha1"]}, {"algo", 1}}})}};
    files[fmt::format("/v1/cf/mods/{}/files/{}", 1000 + i, i + 1)] = nlohmann::json{{"data", file}}.dump();
  }
  const nlohmann::json manifest = {
      {"minecraft",
       {{"version", "1.21.1"}, {"modLoaders", nlohmann::json::array({{{"id", "neoforge-21.1.216"}, {"primary", true}}})}}},
      {"manifestType", "minecraftModpack"},
      {"name", "Bench"},
      {"version", "1.0"},
      {"files", manifest_files},
      {"overrides", "overrides"}};
  std::vector<orv::test::ZipEntry> entries;
  entries.push_back({.name = "modrinth.index.json", .data = index.dump()});
  std::uniform_int_distribution<std::size_t> small(200, 4000);
  for (std::size_t i = 0; i < plan.small_overrides; ++i)
    entries.push_back({.name = fmt::format("overrides/config/part-{}/file-{}.toml", i % 40, i),
                       .data = std::string(small(rng), static_cast<char>('a' + i % 26))});
  for (std::size_t i = 0; i < plan.resource_packs; ++i)
    entries.push_back({.name = fmt::format("overrides/resourcepacks/pack-{}.zip", i),
                       .data = made_bytes(rng, plan.resource_pack_bytes)});
  files["/pack.mrpack"] = orv::test::make_zip(entries);
  entries.front() = {.name = "manifest.json", .data = manifest.dump()};
  files["/pack.zip"] = orv::test::make_zip(entries);
  return files;
}

// Runs one install, made by `install(ctx, state, progress)`, on an empty data directory
// whose services are at `port`, and checks that it put the 250 mods in place.
using Install = std::function<orv::core::runtime::Task<orv::records::Instance>(
    orv::core::modpack::PackContext, const orv::app::AppState&, orv::core::download::ProgressSender)>;

void install_with(const stdfs::path& data_dir, int port, Sample& s, const Install& install) {
  namespace dl = orv::core::download;
  stdfs::create_directories(data_dir);
  orv::core::runtime::Runtime runtime;
  orv::platform::MemoryCredentialStore store;
  orv::app::StateOptions options;
  options.endpoints = orv::core::http::Endpoints{}.at_origin(fmt::format("http://127.0.0.1:{}", port));
  auto state = orv::app::AppState::create(orv::db::open_pool(data_dir / "orvik.db", store), data_dir, options);
  orv::core::modpack::PackContext ctx{*state->db,     state->data_dir,   state->downloader, state->endpoints,
                                      state->modrinth, state->curseforge, state->running};
  auto queue = std::make_shared<dl::ProgressQueue>(orv::core::modpack::pack_progress_queue);
  orv::core::runtime::spawn_forwarder<orv::records::DownloadProgress>(
      runtime.executor(), queue,
      [](orv::records::DownloadProgress p) { (void)orv::records::download_progress_to_json(p); });
  const auto start = Clock::now();
  runtime.block_on(install(ctx, *state, dl::ProgressSender(std::move(queue))));
  s.wall = std::chrono::duration<double>(Clock::now() - start).count();
  std::size_t mods = 0;
  for (const auto& e : stdfs::directory_iterator(data_dir / "instances/Bench/mods")) mods += e.is_regular_file();
  if (mods != 250) throw std::runtime_error(fmt::format("{} mods installed, not 250", mods));
}

void install_once(const stdfs::path& data_dir, int port, Sample& s) {
  install_with(data_dir, port, s, [port](orv::core::modpack::PackContext ctx, const orv::app::AppState&, orv::core::download::ProgressSender progress) {
    orv::core::modpack::InstallModpackRequest req{.name = "Bench",
                                                  .download_url = fmt::format("http://127.0.0.1:{}/pack.mrpack", port),
                                                  .icon_url = std::nullopt,
                                                  .project_id = std::string("bench"),
                                                  .version_id = std::string("1.0")};
    return orv::core::modpack::install_modpack(ctx, std::move(req), std::move(progress));
  });
}

void install_cf_once(const stdfs::path& data_dir, int port, Sample& s) {
  install_with(data_dir, port, s, [port](orv::core::modpack::PackContext ctx, const orv::app::AppState& state,
                                         orv::core::download::ProgressSender progress) {
    orv::core::modpack::InstallCurseForgePackRequest req{.name = "Bench",
                                                         .download_url = fmt::format("http://127.0.0.1:{}/pack.zip", port),
                                                         .icon_url = std::nullopt,
                                                         .project_id = 1,
                                                         .file_id = 1};
    return orv::core::modpack::install_curseforge_modpack(ctx, state.http, state.endpoints.forge_maven, std::move(req),
                                                          std::move(progress));
  });
}

// The archive and the mods at once with 8 threads of plain libcurl (plain_download.hpp).
void libcurl_once(const PackPlan& plan, int port, const stdfs::path& root, Sample& s) {
  std::vector<std::pair<std::string, stdfs::path>> files;
  files.emplace_back(fmt::format("http://127.0.0.1:{}/pack.mrpack", port), root / "pack.mrpack");
  for (std::size_t i = 0; i < plan.mods; ++i)
    files.emplace_back(fmt::format("http://127.0.0.1:{}/mods/{}.jar", port, i), root / fmt::format("mods/{}.jar", i));
  s.wall = orv::bench::libcurl_download(files);
}

// The same in the order an installer must take: the archive, then its index read, then
// the mods the index names, each step plain libcurl as above.
void libcurl_in_order_once(int port, const stdfs::path& root, Sample& s) {
  const auto start = Clock::now();
  const stdfs::path archive = root / "pack.mrpack";
  orv::bench::libcurl_download({{fmt::format("http://127.0.0.1:{}/pack.mrpack", port), archive}});
  const auto index = nlohmann::json::parse(
      orv::core::archive::read_entry(archive, "modrinth.index.json", orv::core::modpack::max_document_bytes));
  std::vector<std::pair<std::string, stdfs::path>> files;
  for (const auto& f : index["files"])
    files.emplace_back(f["downloads"][0].get<std::string>(), root / f["path"].get<std::string>());
  orv::bench::libcurl_download(files);
  s.wall = std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 5);
  orv::test::TempDir scratch("orvikan-bench-modpack");
  const stdfs::path data_dir = scratch / "data";
  const stdfs::path plain = scratch / "plain";

  const PackPlan plan;
  orv::bench::MirrorProcess server = orv::bench::start_served(
      [&plan](const std::string& origin) { return build_pack(origin, plan); },
      [](std::string_view path) {
        if (path.starts_with("/v1/cf/")) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      });
  double mb = 0;  // what the ceiling wrote

  orv::bench::Row<Sample> install{"install_modpack"}, ceiling{"archive, index, then files"},
      all_at_once{"archive and files at once"}, cf_install{"install_curseforge_modpack"};
  for (int r = 0; r < runs; ++r) {
    auto run_install = [&] {
      stdfs::remove_all(data_dir);
      install.samples.push_back(checked(in_child([&](Sample& s) { install_once(data_dir, server.port, s); }), "install"));
    };
    auto run_ceiling = [&] {
      stdfs::remove_all(plain);
      all_at_once.samples.push_back(
          checked(in_child([&](Sample& s) { libcurl_once(plan, server.port, plain, s); }), "ceiling"));
      stdfs::remove_all(plain);
      ceiling.samples.push_back(
          checked(in_child([&](Sample& s) { libcurl_in_order_once(server.port, plain, s); }), "ceiling in order"));
    };
    auto run_cf = [&] {
      stdfs::remove_all(data_dir);
      cf_install.samples.push_back(
          checked(in_child([&](Sample& s) { install_cf_once(data_dir, server.port, s); }), "CurseForge install"));
    };
    if (r % 2 == 0) {
      run_install();
      run_ceiling();
      run_cf();
    } else {
      run_cf();
      run_ceiling();
      run_install();
    }
  }
  for (const auto& e : stdfs::recursive_directory_iterator(plain))
    if (e.is_regular_file()) mb += static_cast<double>(e.file_size()) / 1e6;
  stdfs::remove_all(plain);
  stdfs::remove_all(data_dir);
  ::kill(server.pid, SIGTERM);
  ::waitpid(server.pid, nullptr, 0);

  fmt::print("pack: {} mods, {} small overrides, {} resource packs of {} MB; {:.1f} MB fetched; {} runs each, medians\n",
             plan.mods, plan.small_overrides, plan.resource_packs, plan.resource_pack_bytes >> 20, mb, runs);
  fmt::print("{:<28} {:>8} {:>8} {:>8} {:>9}\n", "", "wall s", "MB/s", "CPU s", "peak MiB");
  for (const auto* row : {&all_at_once, &ceiling, &install, &cf_install})
    fmt::print("{:<28} {:>8.3f} {:>8.1f} {:>8.2f} {:>9.1f}\n", row->name, row->wall(), mb / row->wall(), row->cpu(),
               row->peak_mib());
  fmt::print("install / download ceiling (archive, index, then files): {:.2f}x (target 1.3x)\n",
             install.wall() / ceiling.wall());
  fmt::print("install / archive and files at once: {:.2f}x\n", install.wall() / all_at_once.wall());
  fmt::print("install peak memory: {:.1f} MiB (target 80 MiB)\n", install.peak_mib());
  const double cf_ceiling = ceiling.wall() + 25 * 0.05;
  fmt::print("CurseForge install / (ceiling + 25 x 50 ms = {:.3f} s): {:.2f}x (target 1.3x)\n", cf_ceiling,
             cf_install.wall() / cf_ceiling);
  return 0;
}
