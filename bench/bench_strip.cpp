// Server-pack strip benchmark. A 500 MB server pack of 2,000 stored entries of
// incompressible bytes, 40 of them client-only mods in `mods/`, is stripped in place by
// strip_client_mods, beside a plain copy of the same file in the same run (the ceiling).
// Each run works on a fresh copy, in a process of its own so that its peak memory is its
// own.
//
//   bench_strip [runs]      (default 5, at least 3; medians are printed)

#include "child_run.hpp"
#include "core/modpack/server_pack.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_file.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using orv::bench::checked;

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Crosses a pipe as raw bytes from the child that fills it, so every field has to be plain data: a
// std::string here would arrive as a pointer into another process.
struct Sample {
  double wall = 0;
  long peak_kib = 0;
  long removed = 0;
  bool ok = false;
  char error[200] = {};
};

template <class F>
Sample in_child(F body) {
  return orv::bench::in_child<Sample>(body, orv::bench::note_peak<Sample>);
}

// The fixed seed makes the same pack on every invocation. The entries and the finished archive are
// all held in memory here, and are released on return, before main forks the first measured child.
void make_pack(const stdfs::path& path) {
  constexpr int entries = 2000;
  constexpr std::size_t entry_size = 250 * 1000;
  std::mt19937_64 rng(7);
  std::vector<orv::test::ZipEntry> list;
  list.reserve(entries);
  for (int i = 0; i < entries; ++i) {
    std::string bytes(entry_size, '\0');
    // Fills eight bytes at a time; 250,000 divides evenly by 8, while another size could leave a
    // tail of zeros.
    for (std::size_t j = 0; j + 8 <= bytes.size(); j += 8) {
      const std::uint64_t v = rng();
      std::memcpy(bytes.data() + j, &v, 8);
    }
    // The test for 50 has to come first, because numbers such as 150 are multiples of 3 as well.
    // It picks 0, 50, ... 1950, which makes the 40 client-only names.
    std::string name = i % 50 == 0 ? fmt::format("mods/OptiFine_{}.jar", i)
                       : i % 3 == 0 ? fmt::format("mods/server-mod-{}.jar", i)
                                    : fmt::format("world/region/r.{}.mca", i);
    list.push_back({std::move(name), std::move(bytes)});
  }
  const std::string zip = orv::test::make_zip(list, orv::test::ZipMethod::store);
  // The temporary stream closes at the end of this statement, so the file is complete before main
  // measures and copies it.
  std::ofstream(path, std::ios::binary).write(zip.data(), static_cast<std::streamsize>(zip.size()));
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number gives 0 from atoi and so ends up as 3 runs.
  const int runs = std::max(3, argc > 1 ? std::atoi(argv[1]) : 5);
  orv::test::TempDir scratch("orvikan-bench-strip");
  const stdfs::path pack = scratch / "pack.zip";
  const stdfs::path work = scratch / "server.zip";
  const stdfs::path copy = scratch / "copy.zip";
  make_pack(pack);
  // The counts are literals and must be changed together with make_pack.
  fmt::print("server pack: {:.0f} MB, 2000 entries, 40 client-only\n", static_cast<double>(stdfs::file_size(pack)) / 1e6);

  orv::bench::Row<Sample> stripped{"strip_client_mods"}, copied{"plain copy"};
  for (int r = 0; r < runs; ++r) {
    // Undoes the previous round's strip, outside the timed part.
    stdfs::copy_file(pack, work, stdfs::copy_options::overwrite_existing);
    // copy_file without options fails on an existing target, so the last round's copy has to go
    // first.
    stdfs::remove(copy);
    stripped.samples.push_back(checked(in_child([&](Sample& s) {
                                         const auto start = Clock::now();
                                         const auto removed = orv::core::modpack::strip_client_mods(
                                             work, [](const orv::records::StripProgress&) {});
                                         s.wall = std::chrono::duration<double>(Clock::now() - start).count();
                                         // The list of removed entries dies with the child; only
                                         // its length travels back.
                                         s.removed = static_cast<long>(removed.size());
                                       }),
                                       "strip"));
    copied.samples.push_back(checked(in_child([&](Sample& s) {
                                       const auto start = Clock::now();
                                       stdfs::copy_file(pack, copy);
                                       s.wall = std::chrono::duration<double>(Clock::now() - start).count();
                                     }),
                                     "copy"));
  }
  for (const auto* row : {&stripped, &copied})
    fmt::print("{:<20} median {:.3f} s, peak {:.1f} MiB ({} runs)\n", row->name, row->wall(), row->peak_mib(), runs);
  // A ratio of the two medians, not a median of per-round ratios: 0.6 s over 0.4 s prints 1.50.
  // Missing a target does not change the exit status.
  fmt::print("removed {} entries; strip / copy = {:.2f} (target 1.5), peak target 50 MiB\n",
             stripped.samples.front().removed, stripped.wall() / copied.wall());
}
