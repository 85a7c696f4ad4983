#pragma once
// Installing one game version into the data directory: manifest, version file, asset
// index, client jar, libraries, asset objects, then the native libraries unpacked into
// one instance's natives folder. What is on disk is the cache: the version file and the
// index are reused when their SHA-1 matches the one that points to them, every other
// file by the download engine's SHA-1 test, made early for the files the copies on disk
// name while the manifest is fetched (early_reading.hpp).

#include "core/download/manager.hpp"
#include "core/download/progress.hpp"
#include "core/http/client.hpp"
#include "core/http/endpoints.hpp"
#include "core/runtime/task.hpp"
#include "core/version/version_json.hpp"
#include "platform/os_info.hpp"

#include <cstddef>
#include <filesystem>
#include <string>

namespace orv::core::version {

// The shared services an install uses.
struct InstallServices {
  http::HttpClient http;
  download::Downloader downloader;
  http::Endpoints endpoints;  // mojang_meta (the manifest) and mojang_assets (objects)
  platform::OsInfo os = platform::current_os();
};

// The room of the queue an install's progress goes through on its way to a channel.
inline constexpr std::size_t install_progress_queue = 512;

// Makes the version ready and returns its file as read. The manifest, the version file
// and the index are read whole; the client jar, the libraries and the objects go through
// one download_all batch, reported on `progress`, which is let go when the batch ends.
// Ids, library paths and asset hashes from downloaded files are checked before anything
// is written at them. A fetched version file or index whose SHA-1 is not the expected
// one is refused ("Checksum mismatch for <path>: expected .., got ..") and not written.
// Errors: those of fetch_version_manifest, "Version not found: <id>", "HTTP error: ..",
// "Download failed: version json: <status error>" (or "asset index: "), "JSON error:
// ..", "IO error: ..", "Download failed: N file(s) failed to download", and those of
// extract_version_natives. A failed install stops the skip tests it started early.
runtime::Task<VersionJson> install_version(std::filesystem::path data_dir, std::filesystem::path instance_dir,
                                           std::string version_id, InstallServices services,
                                           download::ProgressSender progress);

}  // namespace orv::core::version
