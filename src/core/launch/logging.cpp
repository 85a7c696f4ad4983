/*
 * Walks a version's chain of JSON files for the first usable logging entry and turns that entry
 * into a download task and a JVM argument. read_client_logging does the reading, one file per
 * step. The other public functions only combine the data directory with the entry it returned. The
 * task's destination and the argument's path both come from logging_file_path, so the game is
 * pointed at the very file the task fetches.
 */
#include "core/launch/logging.hpp"

#include "base/error.hpp"
#include "base/fs.hpp"
#include "base/log.hpp"
#include "core/version/inherit.hpp"
#include "core/version/paths.hpp"

#include <nlohmann/json.hpp>

namespace orv::core::launch {

namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;

constexpr std::string_view kLog = "orvik_core::launch";

// A missing key and a value of another type both give an empty string. read_client_logging relies
// on this: a file without a textual inheritsFrom ends the chain.
std::string text_at(const json& object, std::string_view key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The "logging.client" entry of one version file, if it has one fit for use.
std::optional<ClientLogging> client_entry(const json& file, std::string_view id) {
  auto logging = file.find("logging");
  if (logging == file.end() || !logging->is_object()) return std::nullopt;
  auto client = logging->find("client");
  if (client == logging->end() || !client->is_object()) return std::nullopt;
  auto f = client->find("file");
  if (f == client->end() || !f->is_object()) return std::nullopt;
  ClientLogging out;
  out.argument = text_at(*client, "argument");
  out.file_id = text_at(*f, "id");
  out.sha1 = text_at(*f, "sha1");
  out.url = text_at(*f, "url");
  // The size is optional: a missing, negative or fractional one leaves 0 and does not make the
  // entry unfit.
  if (auto size = f->find("size"); size != f->end() && size->is_number_unsigned()) out.size = size->get<std::uint64_t>();
  // The file id becomes the last part of a path under the data directory, so one with separators
  // could place the download outside log_configs.
  const bool fit = !out.argument.empty() && fs::is_plain_name(out.file_id) && version::is_sha1_hex(out.sha1) &&
                   (out.url.starts_with("https://") || out.url.starts_with("http://"));
  if (!fit) {
    log::warn(kLog, "version {}: logging configuration left out: not a usable entry", id);
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<ClientLogging> read_client_logging(const stdfs::path& data_dir, std::string_view version_id) {
  std::string id(version_id);
  // The bound ends a chain that loops, such as a version that inherits from itself, with no
  // result. The first file counts as depth 0.
  for (int depth = 0; depth <= version::kMaxInheritanceDepth; ++depth) {
    json file;
    try {
      file = json::parse(fs::read_file(version::version_file_path(data_dir / "versions", id, ".json")));
    } catch (const std::exception& e) {
      log::warn(kLog, "version {}: logging configuration not read: {}", id, e.what());
      return std::nullopt;
    }
    if (!file.is_object()) return std::nullopt;
    // An unfit entry counts like an absent one, so the search goes on in the parent.
    if (auto entry = client_entry(file, id)) return entry;
    std::string parent = text_at(file, "inheritsFrom");
    if (parent.empty()) return std::nullopt;
    id = std::move(parent);
  }
  return std::nullopt;
}

stdfs::path logging_file_path(const stdfs::path& data_dir, const ClientLogging& logging) {
  return data_dir / "assets" / "log_configs" / logging.file_id;
}

records::DownloadTask logging_task(const stdfs::path& data_dir, const ClientLogging& logging) {
  records::DownloadTask task;
  task.url = logging.url;
  task.dest = logging_file_path(data_dir, logging);
  task.expected_sha1 = logging.sha1;
  task.expected_size = logging.size;
  return task;
}

LoggingArgument logging_argument(const stdfs::path& data_dir, const ClientLogging& logging) {
  return {logging.argument, logging_file_path(data_dir, logging)};
}

}  // namespace orv::core::launch
