/*
 * Builds a launchable version out of a game version and a loader's launch profile.
 * install_loader_profile runs its steps in a fixed order: install the game, fetch and check the
 * profile, download its libraries, merge, write the version file. Each library coordinate passes
 * checked_maven_path, and the resulting path serves both as download target and as the entry in
 * the version file, so the two agree. A step that throws before the write leaves the loader's
 * version file untouched.
 */
#include "core/loader/profile.hpp"

#include "base/fs.hpp"
#include "core/download/batch.hpp"
#include "core/http/request.hpp"
#include "core/loader/answers.hpp"
#include "core/loader/lists.hpp"
#include "core/loader/version_file.hpp"
#include "core/runtime/blocking.hpp"
#include "core/version/errors.hpp"
#include "core/version/fetch.hpp"
#include "core/version/maven.hpp"
#include "core/version/version_io.hpp"

#include <fmt/format.h>

#include <set>

namespace orv::core::loader {

namespace {

namespace stdfs = std::filesystem;
using version::Library;

// Both kinds of slash are refused on every platform, although a backslash separates folders only
// on Windows.
bool safe_piece(std::string_view piece) {
  return !piece.empty() && piece != "." && piece != ".." && piece.find_first_of("/\\") == std::string_view::npos;
}

// The two are joined as they stand, so the profile's url has to bring its own final "/".
std::string artifact_url(const records::ProfileLib& lib, const std::string& path) { return lib.url + path; }

}  // namespace

std::string loader_profile_url(std::string_view meta_base, std::string_view game_version,
                               std::string_view loader_version) {
  return std::string(meta_base) + "/versions/loader/" + http::path_segment(game_version) + "/" +
         http::path_segment(loader_version) + "/profile/json";
}

std::optional<std::string> checked_maven_path(std::string_view coordinate) {
  std::vector<std::string_view> parts;
  for (std::string_view rest = coordinate;;) {
    const auto colon = rest.find(':');
    parts.push_back(rest.substr(0, colon));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  if (parts.size() < 3) return std::nullopt;
  for (auto part : parts)
    if (!safe_piece(part)) return std::nullopt;
  // The dots of the group become folders in a Maven path. A group such as "net..x" passes
  // safe_piece as a whole, but its empty middle piece is refused here.
  for (std::string_view group = parts[0];;) {
    const auto dot = group.find('.');
    if (!safe_piece(group.substr(0, dot))) return std::nullopt;
    if (dot == std::string_view::npos) break;
    group.remove_prefix(dot + 1);
  }
  try {
    return version::maven_path(coordinate);
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::optional<records::DownloadTask> profile_lib_to_download_task(const stdfs::path& libraries_dir,
                                                                  const records::ProfileLib& lib) {
  auto path = checked_maven_path(lib.name);
  if (!path) return std::nullopt;
  records::DownloadTask task;
  task.url = artifact_url(lib, *path);
  task.dest = libraries_dir / *path;
  // An empty SHA-1 or a zero size stands for "not given"; the task's field then stays unset
  // instead of demanding an empty hash or an empty file.
  if (!lib.sha1.empty()) task.expected_sha1 = lib.sha1;
  if (lib.size != 0) task.expected_size = lib.size;
  return task;
}

std::optional<Library> profile_lib_to_library(const records::ProfileLib& lib) {
  auto path = checked_maven_path(lib.name);
  if (!path) return std::nullopt;
  Library library;
  library.name = lib.name;
  library.downloads.emplace().artifact =
      version::LibraryArtifact{.path = *path, .sha1 = lib.sha1, .size = lib.size, .url = artifact_url(lib, *path)};
  return library;
}

// A loader's "org.ow2.asm:asm:9.6" pushes out a base "org.ow2.asm:asm:9.3"; the version numbers
// are not compared, so the loader's wins even when older. The keys are gathered before base
// entries are appended, so repeats within either list stay.
std::vector<Library> merge_loader_libraries(std::vector<Library> loader, std::vector<Library> base) {
  std::set<std::string, std::less<>> loader_keys;
  for (const auto& lib : loader)
    if (auto key = version::child_library_key(lib.name)) loader_keys.insert(std::move(*key));
  for (auto& lib : base)
    if (!loader_keys.contains(version::parent_library_key(lib.name))) loader.push_back(std::move(lib));
  return loader;
}

runtime::Task<version::VersionJson> install_loader_profile(stdfs::path data_dir, stdfs::path instance_dir,
                                                           std::string game_version, std::string profile_url,
                                                           version::InstallServices services,
                                                           download::ProgressSender progress) {
  // `progress` is passed on without a move because the loader's own downloads need it again below.
  version::VersionJson merged =
      co_await version::install_version(data_dir, std::move(instance_dir), std::move(game_version), services, progress);

  const std::string body =
      co_await version::fetch_body(services.http, std::move(profile_url), "loader profile: ", max_listing_bytes);
  records::ProfileJson profile = detail::decode_answer(body, records::parse_profile_json, "loader profile");
  // The id becomes a folder name and a file name below, so it is checked before any library is
  // downloaded.
  if (!fs::is_plain_name(profile.id))
    throw version::download_failed("loader profile id is not a plain name: " + profile.id);

  const stdfs::path libraries_dir = data_dir / "libraries";
  std::vector<records::DownloadTask> tasks;
  std::vector<Library> libraries;
  for (const auto& lib : profile.libraries) {
    auto task = profile_lib_to_download_task(libraries_dir, lib);
    auto library = profile_lib_to_library(lib);
    // Both calls refuse the same coordinates. Skipping the pair together keeps a library that was
    // not downloaded out of the version file.
    if (!task || !library) {
      log::warn(detail::kLog, "loader profile {}: library `{}` left out: not a usable coordinate", profile.id,
                lib.name);
      continue;
    }
    tasks.push_back(std::move(*task));
    libraries.push_back(std::move(*library));
  }

  const download::BatchOutcome outcome =
      co_await download::download_all(services.downloader, std::move(tasks), std::move(progress));
  // One failed library stops the install, as the version file would otherwise list a library whose
  // download failed.
  if (!outcome.failures.empty())
    throw version::download_failed(fmt::format("{} loader lib(s) failed to download", outcome.failures.size()));

  merged.id = profile.id;
  merged.main_class = std::move(profile.main_class);
  merged.libraries = merge_loader_libraries(std::move(libraries), std::move(merged.libraries));

  std::string text;
  try {
    text = version::version_json_to_pretty_string(merged);
  } catch (const std::exception& e) {
    throw version::json_error(e.what());
  }
  const stdfs::path versions_dir = data_dir / "versions";
  auto write = [&] { detail::write_version_file(versions_dir, merged.id, text); };
  co_await runtime::spawn_blocking(write);
  co_return merged;
}

}  // namespace orv::core::loader
