#pragma once
// The game's logging configuration: version files from 1.7 on name a log4j
// configuration file and the JVM argument that points the game at it. The files Mojang
// serves also switch off message lookups, which older game versions need to be safe.

#include "core/launch/command_line.hpp"
#include "records/download.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::core::launch {

struct ClientLogging {
  std::string argument;  // "-Dlog4j.configurationFile=${path}"
  std::string file_id;   // "client-1.12.xml": a plain file name
  std::string sha1;
  std::uint64_t size = 0;
  std::string url;
  bool operator==(const ClientLogging&) const = default;
};

// The client logging entry of the installed version `version_id`, read from
// versions/<id>/<id>.json and, while a file has none, from the version it inherits from.
// Nothing when no file of the chain has a usable one (an id, SHA-1 or address that is
// not fit is left out with a log line) or a file cannot be read. Blocking.
std::optional<ClientLogging> read_client_logging(const std::filesystem::path& data_dir, std::string_view version_id);

// The configuration file's place: assets/log_configs/<file id>.
std::filesystem::path logging_file_path(const std::filesystem::path& data_dir, const ClientLogging& logging);

// The download of the configuration file, checked by its SHA-1.
records::DownloadTask logging_task(const std::filesystem::path& data_dir, const ClientLogging& logging);

// The argument for LaunchSettings::logging.
LoggingArgument logging_argument(const std::filesystem::path& data_dir, const ClientLogging& logging);

}  // namespace orv::core::launch
