// Instance archive benchmark. An instance of 2,000 files and about 400 MB (jars, region
// files and pack zips of incompressible bytes, and small text configs) is exported with
// export_instance and the archive imported with import_instance, each run in a fresh
// process so that its peak memory is its own, beside two ceilings measured in the same
// run on the same tree and archive:
//   zip -r -1   the instance file and the five folders, from inside the instance folder
//   unzip       the exported archive into an empty folder
//
//   bench_archive [runs]      (default 5, at least 3; medians are printed)

#include "child_run.hpp"
#include "core/instance/archive.hpp"
#include "core/instance/manage.hpp"
#include "core/launch/running.hpp"
#include "core/runtime/runtime.hpp"
#include "db/database.hpp"
#include "platform/credential_store.hpp"
#include "support/temp_dir.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// The parent process builds one instance on disk, then times pairs of operations on it: export
// against zip, then import against unzip, each in a child process. A child works on the parent's
// paths and hands back a Sample, so results travel either through that struct or through the disk.
// Order matters: the instance must exist before its tree is filled, and the archive left by the
// last export is the input of every import and unzip. The Tree tallied while writing serves later
// as the reference for checking imports.
extern char** environ;

namespace {

using orv::bench::checked;

namespace stdfs = std::filesystem;
namespace inst = orv::core::instance;
namespace rt = orv::core::runtime;
using Clock = std::chrono::steady_clock;

// What one timed run measured, written through a pipe by the process that ran it.
struct Sample {
  double wall = 0;  // seconds
  long peak_kib = 0;
  long records = 0;  // progress records received
  bool ok = false;
  // Fixed arrays keep the text inside the struct. A std::string would carry a pointer into the
  // child's memory, which means nothing to the parent.
  char name[200] = {};
  char error[200] = {};
};

// Runs `body` in a child process and returns what it measured; `programs` takes the
// peak of the programs the child started instead of its own.
template <class F>
Sample in_child(F body, bool programs = false) {
  return orv::bench::in_child<Sample>(body, [programs](Sample& s, const rusage& self, const rusage& children) {
    // On Linux ru_maxrss is in KiB, and for children it is the largest single process, not a sum.
    s.peak_kib = programs ? children.ru_maxrss : self.ru_maxrss;
  });
}

// Runs a program in `dir` and waits for it; fails unless it exits with 0.
void run_program(const std::vector<std::string>& args, const stdfs::path& dir) {
  std::vector<char*> argv;
  // The pointers borrow from args, which outlives the spawn. The cast only satisfies the signature
  // of posix_spawnp.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Changes the folder of the spawned program alone, so relative arguments such as "mods" resolve
  // in dir while the caller's working folder stays put.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself and does not report through errno.
  if (spawned != 0) throw std::runtime_error(args[0] + " could not be started");
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(args[0] + " failed");
}

using orv::bench::median;

using Row = orv::bench::Row<Sample>;

// The tree: 2,000 files, about 400 MB.
struct Tree {
  long files = 0;
  std::uint64_t bytes = 0;
  double mb = 0;
};

// The files below `dir` but the instance file.
Tree tree_of(const stdfs::path& dir) {
  Tree tree;
  for (const auto& e : stdfs::recursive_directory_iterator(dir)) {
    // make_tree does not count the instance file, so it is skipped here too; otherwise an intact
    // import would show one file too many. Only the one directly in dir is skipped.
    if (!e.is_regular_file() || e.path() == dir / "instance.toml") continue;
    ++tree.files;
    tree.bytes += e.file_size();
  }
  tree.mb = static_cast<double>(tree.bytes) / 1e6;
  return tree;
}

// Adds to the tally from the size it was given, so the caller gets its totals without walking the
// folder again.
void write_file(const stdfs::path& path, const std::string& bytes, Tree& tree) {
  stdfs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ++tree.files;
  tree.bytes += bytes.size();
  tree.mb += static_cast<double>(bytes.size()) / 1e6;
}

std::string random_bytes(std::mt19937_64& rng, std::size_t n) {
  std::string out(n, '\0');
  // Fills whole 8-byte words, so up to 7 bytes at the end stay zero: for n = 300,001 the last word
  // starts at 299,992 and one zero byte remains.
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    const std::uint64_t v = rng();
    std::memcpy(out.data() + i, &v, 8);
  }
  return out;
}

std::string config_text(std::mt19937_64& rng, std::size_t n) {
  static const char* words[] = {"enabled", "true", "false", "render", "distance", "quality", "fancy", "# comment",
                                "chunk", "=", "\n", "0.75", "mod", "key"};
  std::string out;
  // The size is tested before a word is added, so the text has at least n bytes and at most n + 9,
  // the longest word with its space being 10.
  while (out.size() < n) {
    out += words[rng() % std::size(words)];
    out += ' ';
  }
  return out;
}

Tree make_tree(const stdfs::path& dir) {
  // The fixed seed gives the same sizes and contents on every run of the benchmark, so results can
  // be compared.
  std::mt19937_64 rng(19);
  Tree tree;
  for (int i = 0; i < 200; ++i)  // mods: 200 jars of 0.3-3 MB, about 330 MB
    write_file(dir / fmt::format("mods/mod-{:03}.jar", i), random_bytes(rng, 300'000 + rng() % 2'700'000), tree);
  for (int i = 0; i < 36; ++i)  // a world: 36 region files of 0.5-1.5 MB
    write_file(dir / fmt::format("saves/World/region/r.{}.{}.mca", i / 6, i % 6),
               random_bytes(rng, 500'000 + rng() % 1'000'000), tree);
  for (int i = 0; i < 4; ++i) write_file(dir / fmt::format("resourcepacks/pack-{}.zip", i), random_bytes(rng, 5'000'000), tree);
  for (int i = 0; i < 2; ++i) write_file(dir / fmt::format("shaderpacks/shader-{}.zip", i), random_bytes(rng, 3'000'000), tree);
  // The rest: small text files in nested config folders and the world's data.
  for (int i = 0; tree.files < 2000; ++i) {
    // write_file raises tree.files, which ends the loop: 242 files exist by now, so i runs from 0
    // to 1757. Having i in each name keeps the paths distinct; a repeated path would be counted
    // twice but stored once. For example, i = 182 gives config/mod-002/sub-2/c182.toml.
    const stdfs::path rel = i % 5 == 0 ? stdfs::path(fmt::format("saves/World/data/d{}.dat", i))
                                       : stdfs::path(fmt::format("config/mod-{:03}/sub-{}/c{}.toml", i % 180, i % 3, i));
    write_file(dir / rel, config_text(rng, 500 + rng() % 12'000), tree);
  }
  return tree;
}

// Members are initialised in declaration order, and the constructor relies on it: store must exist
// before the pool is opened with it, and db must read dir before data_dir moves it away.
struct Context {
  orv::platform::MemoryCredentialStore store;
  orv::db::PoolPtr db;
  orv::core::launch::RunningInstances running = orv::core::launch::make_running_instances();
  stdfs::path data_dir;
  explicit Context(stdfs::path dir) : db(orv::db::open_pool(dir / "orvik.db", store)), data_dir(std::move(dir)) {}
  inst::InstanceContext get() { return {*db, data_dir, running}; }
};

void create_once(const stdfs::path& data_dir, Sample& s) {
  Context ctx(data_dir);
  rt::Runtime runtime;
  orv::records::CreateInstanceRequest req{"Bench", "1.20.1", "fabric", "0.15.11", 1024, 4096, std::nullopt};
  auto made = runtime.block_on(inst::create_instance(ctx.get(), req));
  // The id leaves the child only through the Sample; snprintf cuts it to 199 characters and
  // terminates it.
  std::snprintf(s.name, sizeof s.name, "%s", made.id.c_str());
}

void export_once(const stdfs::path& data_dir, const std::string& id, const stdfs::path& dest, Sample& s) {
  Context ctx(data_dir);
  rt::Runtime runtime;
  std::atomic<long> records{0};
  inst::ArchiveProgressSink sink = [&records](const orv::records::ArchiveProgress&) { ++records; };
  // The clock starts once the database is open and the runtime is up, so setup is left out of the
  // wall time.
  const auto start = Clock::now();
  runtime.block_on(inst::export_instance(ctx.get(), id, dest.string(), std::move(sink)));
  s.wall = std::chrono::duration<double>(Clock::now() - start).count();
  s.records = records.load();
}

void import_once(const stdfs::path& data_dir, const stdfs::path& src, Sample& s) {
  Context ctx(data_dir);
  rt::Runtime runtime;
  std::atomic<long> records{0};
  inst::ArchiveProgressSink sink = [&records](const orv::records::ArchiveProgress&) { ++records; };
  const auto start = Clock::now();
  auto made = runtime.block_on(inst::import_instance(ctx.get(), src.string(), std::move(sink)));
  s.wall = std::chrono::duration<double>(Clock::now() - start).count();
  s.records = records.load();
  // Returns the name where create_once returns the id, because main looks for the imported folder
  // under instances by name.
  std::snprintf(s.name, sizeof s.name, "%s", made.name.c_str());
}

// The time includes starting the program and waiting for its exit.
void program_once(const std::vector<std::string>& args, const stdfs::path& dir, Sample& s) {
  const auto start = Clock::now();
  run_program(args, dir);
  s.wall = std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, so such an argument, like 1 or 2, ends up as 3
  // runs.
  const int runs = std::max(3, argc > 1 ? std::atoi(argv[1]) : 5);
  orv::test::TempDir scratch("orvikan-bench-archive");
  const stdfs::path data_dir = scratch / "data";
  const stdfs::path instance = data_dir / "instances" / "Bench";
  const stdfs::path ours = scratch / "ours.zip";
  const stdfs::path theirs = scratch / "theirs.zip";
  const stdfs::path unzipped = scratch / "unzipped";

  const std::string id = checked(in_child([&](Sample& s) { create_once(data_dir, s); }), "create").name;
  const Tree tree = make_tree(instance);

  Row exported{"export_instance"}, zipped{"zip -r -1"}, imported{"import_instance"}, unzip_row{"unzip"};
  bool whole = true;  // every import gave back every file and byte
  for (int r = 0; r < runs; ++r) {
    auto run_export = [&] {
      Sample s = checked(in_child([&](Sample& s) { export_once(data_dir, id, ours, s); }), "export");
      exported.samples.push_back(s);
    };
    auto run_zip = [&] {
      // zip updates an archive that already exists, so a leftover would change the work measured.
      // Removing a missing file is no error, which covers the first round.
      stdfs::remove(theirs);
      const std::vector<std::string> args = {"zip",  "-r",     "-1",     "-q",           theirs.string(), "instance.toml",
                                             "mods", "config", "saves", "resourcepacks", "shaderpacks"};
      zipped.samples.push_back(checked(in_child([&](Sample& s) { program_once(args, instance, s); }, true), "zip"));
    };
    // Alternating who goes first spreads the effects of a warm file cache over both sides.
    if (r % 2 == 0) {
      run_export();
      run_zip();
    } else {
      run_zip();
      run_export();
    }
  }
  for (int r = 0; r < runs; ++r) {
    auto run_import = [&] {
      Sample s = checked(in_child([&](Sample& s) { import_once(data_dir, ours, s); }), "import");
      imported.samples.push_back(s);
      const Tree back = tree_of(data_dir / "instances" / s.name);
      // Compares the file count and the byte total, not the contents. This happens in the parent,
      // outside the timed part.
      whole = whole && back.files == tree.files && back.bytes == tree.bytes;
      stdfs::remove_all(data_dir / "instances" / s.name);
    };
    auto run_unzip = [&] {
      stdfs::remove_all(unzipped);
      stdfs::create_directories(unzipped);
      // The -o option makes unzip overwrite without asking, so it cannot stop at a prompt.
      const std::vector<std::string> args = {"unzip", "-q", "-o", ours.string(), "-d", unzipped.string()};
      unzip_row.samples.push_back(checked(in_child([&](Sample& s) { program_once(args, scratch.path(), s); }, true), "unzip"));
      stdfs::remove_all(unzipped);
    };
    if (r % 2 == 0) {
      run_import();
      run_unzip();
    } else {
      run_unzip();
      run_import();
    }
  }

  fmt::print("instance: {} files, {:.1f} MB; archive {:.1f} MB (zip -r -1: {:.1f} MB); {} runs each, medians\n",
             tree.files, tree.mb, static_cast<double>(stdfs::file_size(ours)) / 1e6,
             static_cast<double>(stdfs::file_size(theirs)) / 1e6, runs);
  fmt::print("{:<18} {:>8} {:>8} {:>9} {:>9}\n", "", "wall s", "MB/s", "peak MiB", "records");
  for (const Row* row : {&zipped, &exported, &unzip_row, &imported}) {
    const bool mine = row == &exported || row == &imported;
    // Throughput is based on the uncompressed tree for all four rows, so 400 MB in 2 s reads as
    // 200 MB/s whatever the archive's size. The record count comes from the last run and is not a
    // median.
    fmt::print("{:<18} {:>8.3f} {:>8.1f} {:>9.1f} {:>9}\n", row->name, row->wall(), tree.mb / row->wall(),
               row->peak_mib(), mine ? std::to_string(row->samples.back().records) : std::string("-"));
  }
  fmt::print("imports gave back every file and byte: {}\n", whole ? "yes" : "no");
  // Below 1 means faster than the program: 3.0 s against 2.0 s prints 1.50x.
  fmt::print("export / zip -r -1: {:.2f}x (target 1.5x)\n", exported.wall() / zipped.wall());
  fmt::print("import / unzip:     {:.2f}x (target 1.5x)\n", imported.wall() / unzip_row.wall());
  fmt::print("peak memory: export {:.1f} MiB, import {:.1f} MiB (target 60 MiB)\n", exported.peak_mib(),
             imported.peak_mib());
  // A missed target or an incomplete import shows only in the printed text, not in the exit
  // status.
  return 0;
}
