/*
 * Turns the download records of a parsed version into download tasks and archive paths.
 * library_tasks and native_archives both walk the libraries in order, drop those the rules refuse
 * and look up the native part through native_entry, so they name the same file for a library. Ids
 * and paths are checked before they are joined to a folder; a failed check throws out of the whole
 * call, and no partial list comes back.
 */
#include "core/version/library_files.hpp"

#include "core/version/paths.hpp"

namespace orv::core::version {

namespace {

DownloadTask artifact_task(const LibraryArtifact& a, const std::filesystem::path& libraries_dir) {
  return DownloadTask{a.url, libraries_dir / checked_library_path(a.path), a.sha1, std::nullopt, a.size};
}

// The natives classifier's entry of an allowed library, or nullptr.
const LibraryArtifact* native_entry(const Library& lib, const platform::OsInfo& os) {
  // The result points into `lib`, so it holds only while the version is alive and its libraries
  // are unchanged.
  if (!lib.downloads || !lib.downloads->classifiers) return nullptr;
  auto classifier = natives_classifier(lib.natives, os);
  if (!classifier) return nullptr;
  const auto& classifiers = *lib.downloads->classifiers;
  // With natives {"linux": "natives-linux"} on an OS named "linux", this looks up the key
  // "natives-linux"; a classifier without an entry gives nullptr.
  auto it = classifiers.find(*classifier);
  return it == classifiers.end() ? nullptr : &it->second;
}

}  // namespace

DownloadTask client_task(const VersionJson& version, const std::filesystem::path& versions_dir) {
  std::string rel = checked_version_id(version.id);
  const auto& client = version.downloads.client;
  return DownloadTask{client.url, versions_dir / rel / (rel + ".jar"), client.sha1, std::nullopt, client.size};
}

std::vector<DownloadTask> library_tasks(const VersionJson& version, const platform::OsInfo& os,
                                        const std::filesystem::path& libraries_dir) {
  std::vector<DownloadTask> tasks;
  for (const auto& lib : version.libraries) {
    // The downloads test must come before the dereference on the next line.
    if (!library_allowed(lib.rules, os) || !lib.downloads) continue;
    const auto& artifact = lib.downloads->artifact;
    if (artifact && !artifact->url.empty()) tasks.push_back(artifact_task(*artifact, libraries_dir));
    // Not an else branch: one library can give two tasks.
    const LibraryArtifact* native = native_entry(lib, os);
    if (native && !native->url.empty()) tasks.push_back(artifact_task(*native, libraries_dir));
  }
  return tasks;
}

std::vector<std::filesystem::path> native_archives(const VersionJson& version, const platform::OsInfo& os,
                                                   const std::filesystem::path& libraries_dir) {
  std::vector<std::filesystem::path> out;
  for (const auto& lib : version.libraries) {
    if (!library_allowed(lib.rules, os)) continue;
    if (const LibraryArtifact* native = native_entry(lib, os))
      out.push_back(libraries_dir / checked_library_path(native->path));
  }
  return out;
}

}  // namespace orv::core::version
