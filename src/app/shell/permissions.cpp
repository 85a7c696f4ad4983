/*
 * Decides whether a page's command may run. A fixed table of plug-in commands is turned into named
 * allow and deny definitions; the identifiers of a capability are expanded through these into an
 * AccessList, which maps full command strings to the windows and webviews they are granted to.
 * refusal() then only looks a command up in the finished list. Expansion is strict and throws on a
 * name it cannot find, while a plug-in command that the list lacks is refused with a message.
 */
#include "app/shell/permissions.hpp"

#include "base/error.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace orv::app::shell {

namespace {

// One row of the table. The views point into string literals, which live as long as the program;
// text built at run time must not be stored here.
struct PluginCommands {
  std::string_view name;
  std::vector<std::string_view> commands;       // every command of the plug-in
  std::vector<std::string_view> default_group;  // identifiers of its default group
};

// Every command of every plug-in, and what each default group grants.
const std::vector<PluginCommands>& plugin_commands() {
  // Commands are spelled with underscores, as the page sends them, and group entries with hyphens,
  // as permissions are named. The two must agree within a row: "allow-set-icon" exists only
  // because "set_icon" is listed, and resolve() throws when it expands a group with a stray entry.
  // A command outside the default group can still be granted by name. The "core" row has no
  // commands and only gathers the groups of other rows.
  static const std::vector<PluginCommands> all = {
      {"core", {},
       {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
        "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
        "core:tray:default"}},
      {"core:app",
       {"app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers",
        "identifier", "name", "register_listener", "remove_data_store", "remove_listener", "set_app_theme",
        "set_dock_visibility", "vamon_version", "version"},
       {"allow-bundle-type", "allow-identifier", "allow-name", "allow-register-listener", "allow-remove-listener",
        "allow-vamon-version", "allow-version"}},
      {"core:event", {"emit", "emit_to", "listen", "unlisten"},
       {"allow-emit", "allow-emit-to", "allow-listen", "allow-unlisten"}},
      {"core:image", {"from_bytes", "from_path", "new", "rgba", "size"},
       {"allow-from-bytes", "allow-from-path", "allow-new", "allow-rgba", "allow-size"}},
      {"core:menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
        "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
        "set_text", "text"},
       {"allow-append", "allow-create-default", "allow-get", "allow-insert", "allow-is-checked",
        "allow-is-enabled", "allow-items", "allow-new", "allow-popup", "allow-prepend", "allow-remove",
        "allow-remove-at", "allow-set-accelerator", "allow-set-as-app-menu", "allow-set-as-help-menu-for-nsapp",
        "allow-set-as-window-menu", "allow-set-as-windows-menu-for-nsapp", "allow-set-checked",
        "allow-set-enabled", "allow-set-icon", "allow-set-text", "allow-text"}},
      {"core:path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
       {"allow-basename", "allow-dirname", "allow-extname", "allow-is-absolute", "allow-join", "allow-normalize",
        "allow-resolve", "allow-resolve-directory"}},
      {"core:resources", {"close"}, {"allow-close"}},
      {"core:tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
       {"allow-get-by-id", "allow-new", "allow-remove-by-id", "allow-set-icon", "allow-set-icon-as-template",
        "allow-set-menu", "allow-set-show-menu-on-left-click", "allow-set-temp-dir-path", "allow-set-title",
        "allow-set-tooltip", "allow-set-visible"}},
      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize", "set_webview_background_color",
        "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
        "webview_hide", "webview_position", "webview_show", "webview_size"},
       {"allow-get-all-webviews", "allow-internal-toggle-devtools", "allow-webview-position",
        "allow-webview-size"}},
      {"core:window",
       {"available_monitors",
        "center",
        "close",
        "create",
        "current_monitor",
        "cursor_position",
        "destroy",
        "get_all_windows",
        "hide",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "maximize",
        "minimize",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "request_user_attention",
        "scale_factor",
        "set_always_on_bottom",
        "set_always_on_top",
        "set_background_color",
        "set_badge_count",
        "set_badge_label",
        "set_closable",
        "set_content_protected",
        "set_cursor_grab",
        "set_cursor_icon",
        "set_cursor_position",
        "set_cursor_visible",
        "set_decorations",
        "set_effects",
        "set_enabled",
        "set_focus",
        "set_focusable",
        "set_fullscreen",
        "set_icon",
        "set_ignore_cursor_events",
        "set_max_size",
        "set_maximizable",
        "set_min_size",
        "set_minimizable",
        "set_overlay_icon",
        "set_position",
        "set_progress_bar",
        "set_resizable",
        "set_shadow",
        "set_simple_fullscreen",
        "set_size",
        "set_size_constraints",
        "set_skip_taskbar",
        "set_theme",
        "set_title",
        "set_title_bar_style",
        "set_visible_on_all_workspaces",
        "show",
        "start_dragging",
        "start_resize_dragging",
        "theme",
        "title",
        "toggle_maximize",
        "unmaximize",
        "unminimize"},
       {"allow-available-monitors", "allow-current-monitor", "allow-cursor-position", "allow-get-all-windows",
        "allow-inner-position", "allow-inner-size", "allow-internal-toggle-maximize", "allow-is-always-on-top",
        "allow-is-closable", "allow-is-decorated", "allow-is-enabled", "allow-is-focused", "allow-is-fullscreen",
        "allow-is-maximizable", "allow-is-maximized", "allow-is-minimizable", "allow-is-minimized",
        "allow-is-resizable", "allow-is-visible", "allow-monitor-from-point", "allow-outer-position",
        "allow-outer-size", "allow-primary-monitor", "allow-scale-factor", "allow-theme", "allow-title"}},
      {"dialog", {"ask", "confirm", "message", "open", "save"},
       {"allow-ask", "allow-confirm", "allow-message", "allow-save", "allow-open"}},
      {"process", {"exit", "restart"}, {"allow-exit", "allow-restart"}},
      {"shell", {"execute", "kill", "open", "spawn", "stdin_write"}, {"allow-open"}},
      {"updater", {"check", "download", "download_and_install", "install"},
       {"allow-check", "allow-download", "allow-install", "allow-download-and-install"}},
  };
  return all;
}

// "start_dragging" becomes "start-dragging". The definition keeps the original spelling beside
// this name, so nothing has to turn it back.
std::string hyphenated(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

// "core:window" -> "window"; the added plug-ins keep their names.
std::string key_name(std::string_view plugin) {
  // The prefix is dropped because the page's commands do not carry it. An added plug-in must
  // therefore not share a core one's short name, such as "window": both would use the same keys.
  constexpr std::string_view core = "core:";
  return std::string(plugin.substr(0, core.size()) == core ? plugin.substr(core.size()) : plugin);
}

struct Identifier {
  std::string plugin;
  std::string id;
};

// "core:window:allow-close" names "allow-close" of "core:window"; an entry without a colon
// names one of `owner`'s own.
Identifier split(std::string_view identifier, std::string_view owner) {
  // The last colon counts, since a plug-in's name may hold one itself: "core:window:default" gives
  // "core:window" and "default", where the first colon would give "core" and "window:default".
  auto colon = identifier.rfind(':');
  if (colon == std::string_view::npos) return {std::string(owner), std::string(identifier)};
  return {std::string(identifier.substr(0, colon)), std::string(identifier.substr(colon + 1))};
}

// Serves one capability. The set of expanded groups must not be shared between capabilities:
// entries carry the capability's own windows, and a second one naming "core:default" would find
// the group marked and add nothing for its windows.
class Resolver {
 public:
  explicit Resolver(const std::map<std::string, PluginPermissions>& plugins) : plugins_(plugins) {}

  // Adds the definitions `identifier` stands for, groups expanded, each group once.
  void expand(std::string_view identifier, std::string_view owner, const Capability& grant, AccessList& out) {
    // For example, "core:default" leads to "core:window:default", whose entry "allow-title" has no
    // colon and so belongs to "core:window". Its definition then adds the key
    // "plugin:window|title".
    auto [plugin_name, id] = split(identifier, owner);
    auto plugin = plugins_.find(plugin_name);
    // A capability's identifier without a colon ends here too: resolve() passes an empty owner,
    // and no row has an empty name.
    if (plugin == plugins_.end()) throw Error(fmt::format("unknown permission `{}`", identifier));
    std::string full = plugin_name + ":" + id;
    if (id == "default") {
      // The group is marked before its entries are walked, so groups that name each other cannot
      // recurse without end.
      if (!expanded_.insert(full).second) return;
      for (const auto& entry : plugin->second.default_group) expand(entry, plugin_name, grant, out);
      return;
    }
    auto def = plugin->second.definitions.find(id);
    if (def == plugin->second.definitions.end()) throw Error(fmt::format("unknown permission `{}`", identifier));
    // The same entry serves the allowed and the denied commands. It is local, so it cannot match a
    // call from another origin.
    AccessEntry entry{.local = true, .remote_pattern = {}, .windows = grant.windows, .webviews = grant.webviews,
                      .scope = std::nullopt};
    for (const auto& command : def->second.allow) add(out.allowed, key_of(plugin_name, command), entry);
    for (const auto& command : def->second.deny) add(out.denied, key_of(plugin_name, command), entry);
  }

 private:
  // "core:window" and "start_dragging" give "plugin:window|start_dragging", letter for letter what
  // the drag-region script sends. refusal() compares whole strings, so both sides must keep this
  // form.
  static std::string key_of(std::string_view plugin, std::string_view command) {
    return fmt::format("plugin:{}|{}", key_name(plugin), command);
  }
  static void add(std::map<std::string, std::vector<AccessEntry>>& map, const std::string& key,
                  const AccessEntry& entry) {
    // A command can be reached twice, through a group and by its own name; equal entries are kept
    // once.
    auto& entries = map[key];
    if (std::find(entries.begin(), entries.end(), entry) == entries.end()) entries.push_back(entry);
  }

  const std::map<std::string, PluginPermissions>& plugins_;
  std::set<std::string> expanded_;
};

// Webview and window patterns are alternatives: a hit in either list is enough, and an entry with
// both lists empty matches nothing. For main_capability() only the window pattern "main" can hit.
bool matches(const AccessEntry& entry, const CallOrigin& origin) {
  if (entry.local != origin.local) return false;
  for (const auto& p : entry.webviews) {
    if (glob_match(p, origin.webview)) return true;
  }
  for (const auto& p : entry.windows) {
    if (glob_match(p, origin.window)) return true;
  }
  return false;
}

bool any_match(const std::map<std::string, std::vector<AccessEntry>>& map, std::string_view key,
               const CallOrigin& origin) {
  // The map's default ordering cannot look up a string_view, hence the copy of the key.
  auto it = map.find(std::string(key));
  if (it == map.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), [&](const AccessEntry& e) { return matches(e, origin); });
}

std::string not_allowed(std::string_view key) { return fmt::format("Command {} not allowed by ACL", key); }

}  // namespace

// Makes an allow and a deny definition for each command of the table. A definition gives no right
// by itself; a capability has to name it, directly or through a group.
std::map<std::string, PluginPermissions> plugin_permissions() {
  std::map<std::string, PluginPermissions> out;
  for (const auto& plugin : plugin_commands()) {
    PluginPermissions record;
    record.name = plugin.name;
    record.default_group.assign(plugin.default_group.begin(), plugin.default_group.end());
    for (auto command : plugin.commands) {
      auto name = hyphenated(command);
      // "stdin_write" yields "allow-stdin-write" and "deny-stdin-write", and both hold the command
      // with its underscore, because key_of() must rebuild the string the page sends.
      record.definitions["allow-" + name] = {"allow-" + name, {std::string(command)}, {}};
      record.definitions["deny-" + name] = {"deny-" + name, {}, {std::string(command)}};
    }
    out.emplace(record.name, std::move(record));
  }
  return out;
}

// The default group of "core:window" leaves out closing, minimising, toggling the maximised state,
// dragging and showing, so these are granted one by one. The injected scripts depend on some of
// the grants: links need "shell:allow-open", and alert and confirm need the dialog group. Without
// a grant refusal() turns the call down.
Capability main_capability() {
  return {
      .windows = {"main"},
      .webviews = {},
      .permissions = {"core:default", "core:window:allow-close", "core:window:allow-minimize",
                      "core:window:allow-toggle-maximize", "core:window:allow-start-dragging",
                      "core:window:allow-show", "dialog:default", "process:allow-exit", "process:allow-restart",
                      "shell:allow-open", "updater:default"},
  };
}

AccessList resolve(const std::map<std::string, PluginPermissions>& plugins,
                   const std::vector<Capability>& capabilities) {
  // All capabilities fill one list, so a deny in one also beats an allow in another when both
  // match the caller.
  AccessList out;
  for (const auto& grant : capabilities) {
    Resolver resolver(plugins);
    for (const auto& identifier : grant.permissions) resolver.expand(identifier, "", grant, out);
  }
  return out;
}

// Throws when main_capability() names something the table lacks, so a slip in either shows when
// the list is built and not at some later call.
std::shared_ptr<const AccessList> program_access_list() {
  return std::make_shared<const AccessList>(resolve(plugin_permissions(), {main_capability()}));
}

// Returns the error text for the caller, or nothing when the command may go on. From window
// "main", "plugin:window|close" finds its entry and passes; "plugin:window|destroy" is in the
// table but not granted, so it gets the error.
std::optional<std::string> refusal(const AccessList& access, std::string_view command, const CallOrigin& origin) {
  // This one command passes before any check, whatever the window or origin.
  if (command == channel_fetch_command) return std::nullopt;
  constexpr std::string_view plugin_prefix = "plugin:";
  // substr() stops at the end of the text, so a command shorter than the prefix just compares
  // unequal.
  if (command.substr(0, plugin_prefix.size()) != plugin_prefix) {
    // The set names no application command: the application's own pages may call them all.
    if (!origin.local) return not_allowed(command);
    // Once application permissions are in force, such a command falls through and must stand in
    // the lists under its bare name.
    if (!access.app_permissions) return std::nullopt;
  }
  // Denied entries are looked at first, so a deny wins over an allow for the same command.
  if (any_match(access.denied, command, origin)) return not_allowed(command);
  // No entry means no, so a command added to the table stays closed until a capability grants it.
  if (!any_match(access.allowed, command, origin)) return not_allowed(command);
  return std::nullopt;
}

// '?' stands for one character and '*' for a run of them, empty included. With "ma*n" and "main",
// 'm' and 'a' match and the star starts out empty at text position 2; 'n' does not fit 'i', so the
// star takes it, and 'n' then matches at 3.
bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative match with one backtrack point for the last '*'.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // The star first stands for nothing: the pattern moves past it while the text stays, and
      // mark keeps the place to return to.
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more character and the pattern after it starts
      // afresh. mark only grows, so the loop ends.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up, so only stars may be left over: "main*" matches "main", "main?" does not.
  return p == pattern.size();
}

}  // namespace orv::app::shell
