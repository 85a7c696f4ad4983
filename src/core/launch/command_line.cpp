/*
 * Turns a merged version file, settings, an account and paths into the argument list for java, and
 * into a masked line for the log. build_command_line first fills a Values table, which includes
 * the joined result of class_path, then passes the version file's arguments through fill. The
 * order of the appends matters: java takes what stands before the main class as its own options
 * and hands what follows to the game. The user's extra arguments skip fill, so a ${name} in them
 * reaches java or the game as typed.
 */
#include "core/launch/command_line.hpp"

#include "core/version/library.hpp"
#include "core/version/maven.hpp"
#include "core/version/paths.hpp"
#include "core/version/version_type.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <utility>

namespace orv::core::launch {

namespace {

namespace stdfs = std::filesystem;
using version::VersionJson;

constexpr std::string_view kMask = "********";

// Placeholder names and their values, looked up by name.
class Values {
 public:
  void set(std::string_view name, std::string value) { values_.emplace_back(name, std::move(value)); }
  // Answers the first match, so a name set twice keeps its first value. The pointer holds only
  // until the next set, which may move the entries.
  const std::string* find(std::string_view name) const {
    for (const auto& [n, v] : values_)
      if (n == name) return &v;
    return nullptr;
  }

 private:
  // The names are views and must outlive the table; the callers here pass string literals.
  std::vector<std::pair<std::string_view, std::string>> values_;
};

// `arg` with each known ${name} replaced; values are not searched again.
std::string fill(std::string_view arg, const Values& values) {
  // With x set to 1, "a${x}b" gives open 1 and close 4, so the name is the one character at 3; "a"
  // and "1" are appended, at becomes 5, and the next turn appends "b" and returns.
  std::string out;
  std::size_t at = 0;
  for (;;) {
    std::size_t open = arg.find("${", at);
    // Without an opening "${" close is npos as well, so the one test below covers both a missing
    // opener and one that is never closed; either way the rest is copied as it stands.
    std::size_t close = open == std::string_view::npos ? open : arg.find('}', open + 2);
    if (close == std::string_view::npos) {
      out.append(arg.substr(at));
      return out;
    }
    out.append(arg.substr(at, open - at));
    if (const std::string* value = values.find(arg.substr(open + 2, close - open - 2)))
      out.append(*value);
    else
      out.append(arg.substr(open, close + 1 - open));
    at = close + 1;
  }
}

// The classic JVM arguments of versions that have only minecraftArguments.
std::vector<std::string> classic_jvm_arguments(const platform::OsInfo& os) {
  // These are templates like those of a version file and still have to go through fill. "-cp" and
  // its value are two separate arguments.
  std::vector<std::string> args;
  // On macOS this makes the JVM run main on the process's first thread, where the system's window
  // code has to run.
  if (os.name == "osx") args.emplace_back("-XstartOnFirstThread");
  if (os.name == "windows")
    args.emplace_back("-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump");
  for (std::string_view a : {"-Djava.library.path=${natives_directory}", "-Dminecraft.launcher.brand=${launcher_name}",
                             "-Dminecraft.launcher.version=${launcher_version}", "-cp", "${classpath}"})
    args.emplace_back(a);
  return args;
}

// Runs of blanks count as one and quotes mean nothing: " a  b" gives "a" and "b". It is used on
// the text before its names are filled in, so a game folder with a space in its path stays one
// argument.
std::vector<std::string> split_blanks(std::string_view text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t start = text.find_first_not_of(" \t\r\n", at);
    if (start == std::string_view::npos) break;
    std::size_t end = text.find_first_of(" \t\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    out.emplace_back(text.substr(start, end - start));
    at = end;
  }
  return out;
}

std::string join(const std::vector<stdfs::path>& parts, std::string_view sep) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out.append(sep);
    out.append(p.string());
  }
  return out;
}

}  // namespace

// The version name, logging and client id are not taken from the instance; they keep their
// defaults until the caller sets them.
LaunchSettings launch_settings(const records::Instance& instance) {
  LaunchSettings s;
  s.min_memory_mb = instance.memory_min_mb;
  s.max_memory_mb = instance.memory_max_mb;
  s.extra_jvm_args = instance.extra_jvm_args;
  s.extra_game_args = instance.extra_game_args;
  s.resolution_width = instance.resolution_width;
  s.resolution_height = instance.resolution_height;
  return s;
}

stdfs::path client_jar_path(const stdfs::path& data_dir, std::string_view version_id) {
  return version::version_file_path(data_dir / "versions", version_id, ".jar");
}

std::vector<stdfs::path> class_path(const VersionJson& version, const LaunchPaths& paths, const platform::OsInfo& os) {
  const stdfs::path libraries = paths.data_dir / "libraries";
  std::vector<stdfs::path> out;
  // The set only answers whether a path was seen; the vector keeps the order of first appearance,
  // so a, b, a becomes a, b. Order counts because java loads a class from the first entry that has
  // it.
  std::set<std::string> seen;
  auto add = [&](stdfs::path p) {
    if (seen.insert(p.string()).second) out.push_back(std::move(p));
  };
  for (const auto& lib : version.libraries) {
    if (!version::library_allowed(lib.rules, os)) continue;
    if (lib.downloads) {
      if (lib.downloads->artifact) add(libraries / version::checked_library_path(lib.downloads->artifact->path));
    } else {
      add(libraries / version::maven_path(lib.name));
    }
  }
  // The client jar goes through add too, so a jar that is already listed is not repeated.
  add(paths.client_jar.empty() ? client_jar_path(paths.data_dir, version.id) : paths.client_jar);
  return out;
}

std::vector<std::string> build_command_line(const VersionJson& version, const LaunchSettings& settings,
                                            const LaunchAccount& account, const LaunchPaths& paths,
                                            const platform::OsInfo& os) {
  // The same flag guards the two resolution values and the evaluation of the rules, so arguments
  // that depend on this feature are not chosen while their values are missing. A width of 854 with
  // no height counts as no custom resolution.
  const bool custom_resolution = settings.resolution_width && settings.resolution_height &&
                                 *settings.resolution_width > 0 && *settings.resolution_height > 0;
  // Follows the platform passed in, not the one this was built for, and serves both
  // ${classpath_separator} and the class path itself, so the two agree.
  const std::string separator = os.name == "windows" ? ";" : ":";
  const stdfs::path assets_root = paths.data_dir / "assets";

  Values values;
  values.set("auth_player_name", account.name);
  values.set("auth_uuid", account.uuid);
  values.set("auth_access_token", account.access_token);
  values.set("auth_session", fmt::format("token:{}:{}", account.access_token, account.uuid));
  values.set("auth_xuid", account.xuid);
  values.set("clientid", settings.client_id);
  values.set("user_type", "msa");
  values.set("user_properties", "{}");
  values.set("version_name", settings.version_name.empty() ? version.id : settings.version_name);
  values.set("version_type", std::string(version::version_type_text(version.type)));
  values.set("game_directory", paths.game_dir.string());
  values.set("game_assets", (paths.game_assets.empty() ? assets_root : paths.game_assets).string());
  values.set("assets_root", assets_root.string());
  values.set("assets_index_name", version.asset_index.id);
  values.set("natives_directory", paths.natives_dir.string());
  values.set("library_directory", (paths.data_dir / "libraries").string());
  values.set("classpath_separator", separator);
  values.set("launcher_name", settings.launcher_name);
  values.set("launcher_version", settings.launcher_version);
  values.set("classpath", join(class_path(version, paths, os), separator));
  values.set("quickPlayPath", (paths.game_dir / "quickPlay" / "log.json").string());
  if (custom_resolution) {
    values.set("resolution_width", std::to_string(*settings.resolution_width));
    values.set("resolution_height", std::to_string(*settings.resolution_height));
  }

  std::vector<std::string> args;
  const std::vector<std::string> jvm = version.arguments
                                           ? version::evaluate_arguments(version.arguments->jvm, custom_resolution, os)
                                           : classic_jvm_arguments(os);
  for (const auto& a : jvm) args.push_back(fill(a, values));

  if (settings.logging) {
    // A table of its own: "path" has a meaning only in this argument, and the launcher's other
    // names stay unfilled in it.
    Values logging;
    logging.set("path", settings.logging->file.string());
    args.push_back(fill(settings.logging->argument, logging));
  }
  if (settings.max_memory_mb > 0 || settings.min_memory_mb > 0) {
    // An initial heap above the maximum would stop the JVM before the game starts.
    std::int64_t min = settings.min_memory_mb;
    // A minimum of 4096 with a maximum of 2048 gives -Xms2048M and -Xmx2048M; a minimum of 1024
    // with no maximum gives -Xms1024M alone.
    if (settings.max_memory_mb > 0) min = std::min(min, settings.max_memory_mb);
    if (min > 0) args.push_back(fmt::format("-Xms{}M", min));
    if (settings.max_memory_mb > 0) args.push_back(fmt::format("-Xmx{}M", settings.max_memory_mb));
  }
  // Placed after the heap sizes because HotSpot lets the last of a repeated option win, so an -Xmx
  // among the extra arguments overrides the setting.
  args.insert(args.end(), settings.extra_jvm_args.begin(), settings.extra_jvm_args.end());

  args.push_back(version.main_class);

  // Stays empty when the version has neither form of arguments; then only the extra game arguments
  // follow the main class.
  std::vector<std::string> game;
  if (version.arguments)
    game = version::evaluate_arguments(version.arguments->game, custom_resolution, os);
  else if (version.minecraft_arguments)
    game = split_blanks(*version.minecraft_arguments);
  for (const auto& a : game) args.push_back(fill(a, values));
  args.insert(args.end(), settings.extra_game_args.begin(), settings.extra_game_args.end());
  return args;
}

std::string mask_secrets(std::string_view text, const LaunchAccount& account) {
  std::string out(text);
  const std::string& token = account.access_token;
  // An empty token would be found at every position, and the loop below would insert masks without
  // end.
  if (token.empty()) return out;
  // The search goes on behind the mask just written, so a token made of asterisks cannot match
  // inside it. With the token "abc", "x abc abc" is replaced at 2, searched again from 10 and
  // replaced at 11.
  for (std::size_t at = out.find(token); at != std::string::npos; at = out.find(token, at + kMask.size()))
    out.replace(at, token.size(), kMask);
  return out;
}

std::string command_line_for_log(const stdfs::path& program, const std::vector<std::string>& args,
                                 const LaunchAccount& account) {
  std::string line = program.string();
  for (const auto& a : args) {
    line += ' ';
    line += a;
  }
  // Masking the joined line covers the program path and every argument in one pass.
  return mask_secrets(line, account);
}

}  // namespace orv::core::launch
