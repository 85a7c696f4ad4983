#pragma once
// The game's command line, built from its (merged) version file:
//
//   the version's JVM arguments (arguments.jvm, or for a version with only
//   minecraftArguments the classic ones: natives path, launcher name and version, -cp
//   with the class path), the logging configuration's argument, -Xms/-Xmx from the
//   settings, the extra JVM arguments, the main class, the version's game arguments,
//   the extra game arguments.
//
// Every ${name} the version file uses is filled in; names this launcher does not know
// stay as they are, and a filled-in value is never read for names again. Conditional
// arguments follow the version's rules for the platform given, with the custom
// resolution feature on only when both width and height are set. Extra arguments are
// passed unchanged.
//
//   auto args = launch::build_command_line(version, launch::launch_settings(instance),
//                                          account, paths, platform::current_os());
//   log::info(target, "{}", launch::command_line_for_log(java, args, account));

#include "core/version/version_json.hpp"
#include "platform/os_info.hpp"
#include "records/instance_args.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core::launch {

// Who plays. The access token reaches the game on its command line only.
struct LaunchAccount {
  std::string name;
  std::string uuid;  // without hyphens
  std::string access_token;
  std::string xuid;
};

struct LaunchPaths {
  std::filesystem::path data_dir;     // libraries/ and assets/ are below it
  std::filesystem::path game_dir;     // the instance folder: the game's working directory
  std::filesystem::path natives_dir;  // where the version's native libraries were unpacked
  std::filesystem::path game_assets;  // prepare_game_assets' answer; empty: <data_dir>/assets
  std::filesystem::path client_jar;   // the game's own jar, last on the class path
};

// The logging configuration's JVM argument (its "${path}" filled with `file`).
struct LoggingArgument {
  std::string argument;
  std::filesystem::path file;
};

struct LaunchSettings {
  std::string version_name;  // ${version_name}; empty: the version's id
  std::int64_t min_memory_mb = 0;  // 0 or less: no -Xms
  std::int64_t max_memory_mb = 0;  // 0 or less: no -Xmx
  std::vector<std::string> extra_jvm_args;
  std::vector<std::string> extra_game_args;
  std::optional<std::int64_t> resolution_width;
  std::optional<std::int64_t> resolution_height;
  std::optional<LoggingArgument> logging;
  std::string client_id;  // ${clientid}
  std::string launcher_name = "orvikan";
  std::string launcher_version = ORVIKAN_VERSION;
};

// An instance's memory, extra arguments and window size.
LaunchSettings launch_settings(const records::Instance& instance);

// versions/<id>/<id>.jar below the data directory (the id checked as a path).
std::filesystem::path client_jar_path(const std::filesystem::path& data_dir, std::string_view version_id);

// The class path, in order: the jar of every library the rules allow on `os` (its
// downloads' artifact, or the Maven path of its name when it has no downloads; a
// library with downloads but no artifact has only natives), each once, then the client
// jar. Library paths are checked; a bad one throws an error naming it.
std::vector<std::filesystem::path> class_path(const version::VersionJson& version, const LaunchPaths& paths,
                                              const platform::OsInfo& os);

// The arguments after the java program.
std::vector<std::string> build_command_line(const version::VersionJson& version, const LaunchSettings& settings,
                                            const LaunchAccount& account, const LaunchPaths& paths,
                                            const platform::OsInfo& os);

// `text` with every occurrence of the account's access token replaced by "********", so
// neither the token nor the session text made from it shows.
std::string mask_secrets(std::string_view text, const LaunchAccount& account);

// The program and its arguments joined by blanks, masked, for a log line.
std::string command_line_for_log(const std::filesystem::path& program, const std::vector<std::string>& args,
                                 const LaunchAccount& account);

}  // namespace orv::core::launch
