/*
 * Installs an old Forge from its installer jar without running it. The profile read from the jar
 * gives the bundled library's coordinate and entry name and a version description; the library is
 * copied out, the description is completed from the game version's file and written under the
 * Forge id, and the libraries it lists are then downloaded. The game version's file must therefore
 * be in the data directory beforehand. Blocking steps go through archive_job, which settles the
 * error text. Downloads that fail get a second try at the Forge Maven, and those that fail again
 * are logged, not thrown.
 */
#include "core/loader/legacy_forge.hpp"

#include "base/error.hpp"
#include "base/file_inside.hpp"
#include "base/fs.hpp"
#include "base/log.hpp"
#include "base/os_error.hpp"
#include "base/text.hpp"
#include "core/archive/zip_reader.hpp"
#include "core/download/batch.hpp"
#include "core/loader/answers.hpp"
#include "core/loader/lists.hpp"
#include "core/loader/profile.hpp"
#include "core/loader/version_file.hpp"
#include "core/runtime/blocking.hpp"
#include "core/version/errors.hpp"
#include "core/version/inherit.hpp"
#include "core/version/paths.hpp"
#include "records/json/text_reader.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <system_error>

namespace orv::core::loader {

namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;
using runtime::Task;
using version::download_failed;

constexpr std::string_view kProfileEntry = "install_profile.json";
constexpr std::string_view kOldLaunchwrapper = "net.minecraft:launchwrapper:1.9";
constexpr std::string_view kNewLaunchwrapper = "net.minecraft:launchwrapper:1.12";

// Opens the jar only to learn the system's reason when that fails, which then follows the label;
// the archive reader opens the file again by itself. O_CLOEXEC keeps the descriptor out of child
// processes started meanwhile.
void check_opens(const stdfs::path& installer, std::string_view label) {
  const int fd = ::open(installer.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw download_failed(std::string(label) + os_error_text(errno));
  ::close(fd);
}

// Group, artifact and version of a coordinate, without a classifier.
std::string library_key(std::string_view coordinate) {
  std::size_t colon = 0;
  // Looks for the third colon. In "g:a:1.0:universal" it is at 7, the step makes colon 8, and the
  // first 7 characters, "g:a:1.0", are kept. "g:a:1.0" has no third colon and is answered whole,
  // so both give one key.
  for (int i = 0; i < 3; ++i, ++colon) {
    colon = coordinate.find(':', colon);
    if (colon == std::string_view::npos) return std::string(coordinate);
  }
  return std::string(coordinate.substr(0, colon - 1));
}

// The pointer leads into object and is good only while that lives unchanged. A value that is no
// object answers null like an absent key, so lookups can be chained without a type test.
const json* member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Takes what member answers, null included. An empty string counts as absent, which lets callers
// go on to their next source.
std::optional<std::string> nonempty_text(const json* value) {
  if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) return std::nullopt;
  return value->get<std::string>();
}

// Blocking work of the install; a failure that is not one of ours is the job's.
template <typename F>
Task<std::invoke_result_t<F&>> archive_job(F& job) {
  auto guarded = [&job]() -> std::invoke_result_t<F&> {
    try {
      // An Error passes unchanged, so texts built by the job get no second prefix; other
      // exceptions gain "spawn_blocking: ". Returning the call directly also serves jobs that
      // answer void.
      return job();
    } catch (const Error&) {
      throw;
    } catch (const std::exception& e) {
      throw download_failed(std::string("spawn_blocking: ") + e.what());
    }
  };
  co_return co_await runtime::spawn_blocking(guarded);
}

// The description made complete from the game version's file (`game`).
void complete_version_info(json& info, const json& game, const std::string& forge_id,
                           const std::string& game_libraries) {
  if (!info.is_object()) return;
  // Only gaps are filled: contains looks at the key alone, so a key present in the Forge
  // description is kept whatever its value.
  if (!info.contains("assetIndex") && game.is_object() && game.contains("assetIndex"))
    info["assetIndex"] = game["assetIndex"];
  if (!info.contains("downloads")) {
    if (game.is_object() && game.contains("downloads"))
      info["downloads"] = game["downloads"];
    else
      info["downloads"] = {{"client", {{"sha1", ""}, {"size", 0}, {"url", ""}}}};
  }
  // Overwrites the id the installer gave, so that it matches the name the file is written under
  // and loaded by.
  info["id"] = forge_id;
  auto libraries = info.find("libraries");
  if (libraries == info.end() || !libraries->is_array()) return;
  for (auto& lib : *libraries) {
    const json* name = member(lib, "name");
    // The whole coordinate is compared, so another launchwrapper version, or one with a
    // classifier, is left alone.
    if (!name || !name->is_string() || name->get_ref<const std::string&>() != kOldLaunchwrapper) continue;
    lib["name"] = kNewLaunchwrapper;
    // The old entry's digest, size and address describe the 1.9 file. Left in, they would make
    // library_tasks ask for that file under the 1.12 name; without them it joins the url set here
    // to the path.
    lib.erase("downloads");
    lib["url"] = game_libraries;
  }
}

std::vector<records::DownloadTask> library_tasks(const json& info, const std::string& forge_key,
                                                 const stdfs::path& libraries_dir, const std::string& game_libraries) {
  std::vector<records::DownloadTask> tasks;
  const json* libraries = member(info, "libraries");
  if (!libraries || !libraries->is_array()) return tasks;
  for (const auto& lib : *libraries) {
    const json* name = member(lib, "name");
    if (!name || !name->is_string()) continue;
    const std::string& coordinate = name->get_ref<const std::string&>();
    // Keys are compared without classifier, so the entry matches even if only one of the two
    // coordinates names "universal".
    if (library_key(coordinate) == forge_key) continue;  // taken out of the installer
    // A coordinate that gives no usable path drops this one library, whereas for Forge's own
    // library the same result ends the install.
    auto rel = checked_maven_path(coordinate);
    if (!rel) continue;

    const json* downloads = member(lib, "downloads");
    const json* artifact = downloads ? member(*downloads, "artifact") : nullptr;
    records::DownloadTask task;
    task.dest = libraries_dir / *rel;
    task.expected_sha1 = artifact ? nonempty_text(member(*artifact, "sha1")) : std::nullopt;
    // A file whose digest is known is left to the download's own test; one without is
    // taken as it is.
    std::error_code ec;
    // With the error_code form, a failed test counts as absent and the library is downloaded.
    if (!task.expected_sha1 && stdfs::exists(task.dest, ec)) continue;
    // Sizes may be held as signed or unsigned numbers. A negative one is ignored, since read as
    // unsigned, -1 would become 18446744073709551615.
    if (const json* size = artifact ? member(*artifact, "size") : nullptr;
        size && (size->is_number_unsigned() || (size->is_number_integer() && size->get<std::int64_t>() >= 0)))
      task.expected_size = size->get<std::uint64_t>();
    // The artifact's url is a full address and used as it is; the library's own url and the game
    // libraries address are bases. Nothing is put between base and path, so a base must end with
    // its slash.
    if (auto url = artifact ? nonempty_text(member(*artifact, "url")) : std::nullopt)
      task.url = *url;
    else if (auto base = nonempty_text(member(lib, "url")))
      task.url = *base + *rel;
    else
      task.url = game_libraries + *rel;
    tasks.push_back(std::move(task));
  }
  return tasks;
}

// The failed downloads again from the Forge Maven, those not asked of it already.
std::vector<records::DownloadTask> fallback_tasks(const std::vector<download::FailedTask>& failed,
                                                  const std::string& forge_maven, const stdfs::path& libraries_dir) {
  const std::string domain = forge_maven_domain(forge_maven);
  std::vector<records::DownloadTask> tasks;
  for (const auto& f : failed) {
    // The domain is looked for anywhere in the address, so a library already asked of another host
    // of the same domain is not tried again.
    if (f.task.url.find(domain) != std::string::npos) continue;
    if (!fs::is_strictly_inside(libraries_dir, f.task.dest)) continue;
    // library_tasks placed each file at libraries_dir plus its Maven path, so taking the folder
    // off again gives the path to ask for.
    std::string rel = f.task.dest.lexically_relative(libraries_dir).generic_string();
    std::replace(rel.begin(), rel.end(), '\\', '/');
    records::DownloadTask task;
    // forge_maven comes without a closing slash, unlike the bases used in library_tasks.
    task.url = forge_maven + "/" + rel;
    task.dest = f.task.dest;
    // The digest and size go along, so a copy from the second source is held to the same
    // expectations as the first.
    task.expected_sha1 = f.task.expected_sha1;
    task.expected_size = f.task.expected_size;
    tasks.push_back(std::move(task));
  }
  return tasks;
}

}  // namespace

bool is_legacy_forge_installer(const stdfs::path& installer) {
  try {
    const std::string text = archive::read_entry(installer, kProfileEntry, max_listing_bytes);
    // Searches for the quoted key without parsing, so true does not mean the profile is usable;
    // read_install_profile finds that out. An unreadable jar or entry answers false.
    return text::is_utf8(text) && text.find("\"versionInfo\"") != std::string::npos;
  } catch (const std::exception&) {
    return false;
  }
}

InstallProfile read_install_profile(const stdfs::path& installer) {
  check_opens(installer, "open installer: ");
  std::string text;
  {
    // The optionals let the reader be made inside a try and used after it, so each step has its
    // own message. The enclosing block closes the archive before parsing starts.
    std::optional<archive::ZipReader> zip;
    std::optional<archive::ZipEntry> entry;
    try {
      zip.emplace(installer);
      entry = zip->find(kProfileEntry);
    } catch (const std::exception& e) {
      throw download_failed(std::string("read installer zip: ") + e.what());
    }
    if (!entry) throw download_failed(std::string("install_profile.json: ") + std::string(archive::entry_not_found));
    try {
      text = zip->read_all(max_listing_bytes);
    } catch (const std::exception& e) {
      throw download_failed(std::string("read install_profile.json: ") + e.what());
    }
  }
  if (!text::is_utf8(text)) throw download_failed("read install_profile.json: stream did not contain valid UTF-8");

  json profile;
  try {
    records::json::TextReader reader(text);
    profile = reader.read_value();
    reader.finish();
  } catch (const std::exception& e) {
    throw version::json_error(e.what());
  }
  const json* install = member(profile, "install");
  if (!install || !install->is_object()) throw download_failed("install_profile.json missing 'install' object");
  const json* path = member(*install, "path");
  if (!path || !path->is_string()) throw download_failed("missing install.path");
  const json* file_path = member(*install, "filePath");
  if (!file_path || !file_path->is_string()) throw download_failed("missing install.filePath");
  // Only presence is tested; complete_version_info and library_tasks each check for themselves
  // that it is an object.
  const json* info = member(profile, "versionInfo");
  if (!info) throw download_failed("install_profile.json missing 'versionInfo'");
  // All three are copied out, as the pointers lead into profile, which ends with this function.
  return InstallProfile{path->get<std::string>(), file_path->get<std::string>(), *info};
}

void extract_forge_library(const stdfs::path& installer, std::string_view file_path, const stdfs::path& libraries_dir,
                           std::string_view relative_path) {
  check_opens(installer, "open installer: ");
  std::optional<archive::ZipReader> zip;
  std::optional<archive::ZipEntry> entry;
  try {
    zip.emplace(installer);
    entry = zip->find(file_path);
  } catch (const std::exception& e) {
    throw download_failed(std::string("zip: ") + e.what());
  }
  // A folder or link entry carries no jar content of its own, so it is reported as if the entry
  // were missing.
  if (!entry || entry->directory || entry->link)
    throw download_failed(fmt::format("bundled JAR '{}' not in installer: {}", file_path, archive::entry_not_found));

  // The output is opened only once the entry is found, so a jar without it leaves nothing to
  // write.
  std::optional<fs::FileInside> out;
  try {
    out.emplace(libraries_dir, relative_path);
  } catch (const std::exception& e) {
    throw download_failed(std::string("write bundled JAR: ") + e.what());
  }
  // A failed write comes out through zip->read just as a damaged entry would. The callback notes
  // its text here before rethrowing, which lets the handler tell "write" from "read".
  std::string write_failure;
  try {
    zip->read([&](std::string_view block) {
      try {
        out->write(block);
      } catch (const std::exception& e) {
        write_failure = e.what();
        throw;
      }
    });
  } catch (const std::exception& e) {
    if (!write_failure.empty()) throw download_failed("write bundled JAR: " + write_failure);
    throw download_failed(std::string("read bundled JAR: ") + e.what());
  }
  try {
    // Reached only when the whole entry was read and written, so a copy cut short is never
    // committed.
    out->commit();
  } catch (const std::exception& e) {
    throw download_failed(std::string("write bundled JAR: ") + e.what());
  }
}

std::string forge_maven_domain(std::string_view base) {
  std::string_view host = base;
  if (auto scheme = host.find("://"); scheme != std::string_view::npos) host.remove_prefix(scheme + 3);
  // Path and query are cut first, so an '@' or ':' in them is not mistaken for user info or a
  // port. "a.b.c:80/x" becomes "a.b.c:80", then "a.b.c", and ends as "b.c".
  host = host.substr(0, host.find_first_of("/?#"));
  if (auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  // A bracketed IPv6 address contains colons itself, so it is answered before the port is cut off.
  if (host.starts_with('[')) return std::string(host.substr(0, host.find(']') + 1));
  host = host.substr(0, host.find(':'));
  const bool address = !host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos;
  if (address || std::count(host.begin(), host.end(), '.') < 2) return std::string(host);
  return std::string(host.substr(host.find('.') + 1));
}

Task<version::VersionJson> install_legacy_forge(stdfs::path installer, stdfs::path data_dir, std::string game_version,
                                                std::string forge_id, version::InstallServices services,
                                                download::ProgressSender progress) {
  auto read_profile = [&] { return read_install_profile(installer); };
  InstallProfile profile = co_await archive_job(read_profile);

  const stdfs::path libraries_dir = data_dir / "libraries";
  const auto forge_rel = checked_maven_path(profile.path);
  if (!forge_rel) throw download_failed("invalid maven coordinate: " + profile.path);
  auto extract = [&] {
    std::error_code ec;
    // A library already there is kept without comparing it to the jar's copy.
    if (stdfs::exists(libraries_dir / *forge_rel, ec)) return;
    extract_forge_library(installer, profile.file_path, libraries_dir, *forge_rel);
  };
  co_await archive_job(extract);

  auto read_game = [&] {
    std::string text;
    try {
      text = fs::read_file(version::version_file_path(data_dir / "versions", game_version, ".json"));
    } catch (const std::exception&) {
      // Whatever kept the file from being read, the player is told that the game version was not
      // found.
      throw version::version_not_found(game_version);
    }
    try {
      records::json::TextReader reader(text);
      json game = reader.read_value();
      reader.finish();
      return game;
    } catch (const std::exception& e) {
      throw version::json_error(e.what());
    }
  };
  const json game = co_await archive_job(read_game);

  const std::string& game_libraries = services.endpoints.minecraft_libraries;
  // Moves only the description out; profile.path is still needed for the library key below.
  json info = std::move(profile.version_info);
  complete_version_info(info, game, forge_id, game_libraries);
  std::string text;
  try {
    // dump throws on strings that are not valid UTF-8. The text is made in full before writing, so
    // such a failure leaves an existing version file as it was.
    text = info.dump(2);
  } catch (const std::exception& e) {
    throw version::json_error(e.what());
  }
  // Written before the libraries are fetched, so the file's presence does not prove them complete.
  // install_forge takes this route without looking for the file, and missing libraries are thus
  // tried again on the next launch.
  auto write = [&] { detail::write_version_file(data_dir / "versions", forge_id, text); };
  co_await archive_job(write);

  std::vector<records::DownloadTask> tasks =
      library_tasks(info, library_key(profile.path), libraries_dir, game_libraries);
  if (!tasks.empty()) {
    // Failures come back as a list rather than an exception. The sender is copied since a second
    // batch may follow.
    download::BatchOutcome first = co_await download::download_all(services.downloader, std::move(tasks), progress);
    std::vector<records::DownloadTask> again =
        fallback_tasks(first.failures, services.endpoints.forge_maven, libraries_dir);
    if (!again.empty()) {
      download::BatchOutcome second =
          co_await download::download_all(services.downloader, std::move(again), std::move(progress));
      if (!second.failures.empty())
        log::warn(detail::kLog, "Old Forge install: {} library download(s) still failed after Forge Maven fallback",
                  second.failures.size());
    }
  }
  // Lets the sender go when no second batch took it over.
  progress.reset();

  // The answer is read back from disk, not taken from info, so it is what load_version_json makes
  // of the written file.
  auto load = [&] { return version::load_version_json(data_dir, forge_id); };
  co_return co_await archive_job(load);
}

}  // namespace orv::core::loader
