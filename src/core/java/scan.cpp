/*
 * Finds runtimes by folder layout first and then by running them. sorted_folders lists the
 * candidates, runtime_program looks for the java file in each, and scan_java_installs hands the
 * paths to probe_java_runtimes through spawn_blocking, keeping those that answered. An absent
 * folder simply lists as empty, so no caller here checks for it.
 */
#include "core/java/scan.hpp"

#include "base/log.hpp"
#include "core/runtime/blocking.hpp"

#include <algorithm>
#include <system_error>

namespace orv::core::java {

namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kLog = "orvik_core::java";

bool is_program(const stdfs::path& p) {
  std::error_code ec;
  return stdfs::is_regular_file(p, ec);
}

// Directory order is unspecified, so the list is sorted to give a stable result. A read error ends
// the loop through ec and returns what was collected so far; an entry whose type cannot be read is
// skipped by itself, which is why it has its own error code.
std::vector<stdfs::path> sorted_folders(const stdfs::path& dir) {
  std::vector<stdfs::path> out;
  std::error_code ec;
  for (stdfs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const stdfs::path& p = it->path();
    if (p.filename().native().starts_with(".")) continue;
    std::error_code type_ec;
    if (it->is_directory(type_ec)) out.push_back(p);  // a link to a folder counts
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

stdfs::path java_dir(const stdfs::path& data_dir) { return data_dir / "java"; }

std::optional<stdfs::path> runtime_program(const stdfs::path& runtime_dir, const platform::OsInfo& os) {
  const std::string_view name = java_program_name(os);
  for (const stdfs::path& home : {runtime_dir, runtime_dir / "Contents" / "Home"})
    if (auto p = home / "bin" / name; is_program(p)) return p;
  // Reached only when the folder itself holds no program. For <runtime>/jdk-21/bin/java, sub is
  // jdk-21; apart from Contents/Home, deeper nesting is not searched.
  for (const stdfs::path& sub : sorted_folders(runtime_dir)) {
    for (const stdfs::path& home : {sub, sub / "Contents" / "Home"})
      if (auto p = home / "bin" / name; is_program(p)) return p;
  }
  return std::nullopt;
}

std::vector<stdfs::path> find_java_programs(const stdfs::path& dir, const platform::OsInfo& os) {
  std::vector<stdfs::path> programs;
  for (const stdfs::path& runtime : sorted_folders(dir))
    if (auto p = runtime_program(runtime, os)) programs.push_back(std::move(*p));
  return programs;
}

runtime::Task<std::vector<records::JavaInstall>> scan_java_installs(stdfs::path data_dir, platform::OsInfo os,
                                                                    std::chrono::milliseconds timeout) {
  auto scan = [&] {
    std::vector<records::JavaInstall> installs;
    for (auto& r : probe_java_runtimes(find_java_programs(java_dir(data_dir), os), timeout)) {
      if (r.install)
        installs.push_back(std::move(*r.install));
      else
        log::warn(kLog, "Java runtime left out: {}", r.failure);
    }
    return installs;
  };
  co_return co_await runtime::spawn_blocking(scan);
}

std::optional<records::JavaInstall> newest_java_install(const std::vector<records::JavaInstall>& installs) {
  const records::JavaInstall* best = nullptr;
  for (const auto& i : installs)
    if (!best || i.major_version >= best->major_version) best = &i;
  if (!best) return std::nullopt;
  return *best;
}

}  // namespace orv::core::java
