#pragma once
// Which shell plug-in commands a page may call. The plug-ins' permission definitions
// (an allow- and a deny- permission per command, and a default group per plug-in) are
// expanded once, through the window's grants, into the resolved set that every call is
// checked against. A plug-in command's key is "plugin:<plug-in>|<command>", the built-in
// plug-ins named without their "core:" prefix ("plugin:window|close").

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app::shell {

struct PermissionDef {
  std::string id;                    // "allow-toggle-maximize"
  std::vector<std::string> allow;    // command names
  std::vector<std::string> deny;
};

struct PluginPermissions {
  std::string name;                         // "core:window", "dialog"
  std::vector<std::string> default_group;   // identifiers: "allow-close", "core:path:default"
  std::map<std::string, PermissionDef> definitions;
};

// The permission definitions of the 14 plug-in records, keyed by name.
std::map<std::string, PluginPermissions> plugin_permissions();

// One grant list: the windows it applies to and the permissions it grants, for the
// application's own (local) pages only.
struct Capability {
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::vector<std::string> permissions;
};

// The grants of the window "main".
Capability main_capability();

struct AccessEntry {
  bool local = true;                  // only the application's own pages
  std::string remote_pattern;         // for a remote entry: the page addresses it admits
  std::vector<std::string> windows;   // glob patterns over window labels
  std::vector<std::string> webviews;  // glob patterns over web-view labels
  std::optional<std::uint64_t> scope;

  bool operator==(const AccessEntry&) const = default;
};

struct AccessList {
  std::map<std::string, std::vector<AccessEntry>> allowed;  // by command key
  std::map<std::string, std::vector<AccessEntry>> denied;
  bool app_permissions = false;  // the application's own commands are not listed
};

// The set the capabilities grant through the definitions. Throws orv::Error naming an
// identifier that no definition or group has.
AccessList resolve(const std::map<std::string, PluginPermissions>& plugins,
                   const std::vector<Capability>& capabilities);

// The program's resolved set (105 allowed keys, nothing denied).
std::shared_ptr<const AccessList> program_access_list();

// Who is calling: the window and web view, and whether the page is the application's
// own (served from the embedded front-end) or any other address.
struct CallOrigin {
  std::string_view window = "main";
  std::string_view webview = "main";
  bool local = true;
};

// The shell's own command by which a page collects channel data; never looked up.
inline constexpr std::string_view channel_fetch_command = "plugin:__VAMON_CHANNEL__|fetch";

// Nothing when the call may go on, else the refusal text "Command <key> not allowed by ACL".
// Application commands (names without "plugin:") pass for local pages only.
std::optional<std::string> refusal(const AccessList& access, std::string_view command, const CallOrigin& origin);

// "*" and "?" globs, as the window patterns use them.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace orv::app::shell
