/*
 * Checks the tables that decide which commands a page may call, and the functions that read them.
 * plugin_permissions gives the definitions of each plug-in, resolve turns capabilities into an
 * access list keyed by command, and refusal asks such a list about one call and its origin. The
 * program's own list is compared with a table written out by hand, so a changed grant fails until
 * it is repeated here. Window label patterns and the address pattern for opening links are tested
 * apart from the lists.
 */
#include "app/shell/permissions.hpp"
#include "app/shell/plugins.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace orv::app::shell {
namespace {

// The window's grant table, written out plug-in by plug-in.
std::set<std::string> granted_keys() {
  // Each row holds a plug-in and its commands, separated by blanks. Where a row runs over several
  // literals, each but the last must end in a blank, or the words at the seam would merge into one
  // command.
  const std::pair<const char*, const char*> rows[] = {
      {"app", "bundle_type identifier name register_listener remove_listener vamon_version version"},
      {"event", "emit emit_to listen unlisten"},
      {"image", "from_bytes from_path new rgba size"},
      {"menu",
       "append create_default get insert is_checked is_enabled items new popup prepend remove remove_at "
       "set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu set_as_windows_menu_for_nsapp "
       "set_checked set_enabled set_icon set_text text"},
      {"path", "basename dirname extname is_absolute join normalize resolve resolve_directory"},
      {"resources", "close"},
      {"tray",
       "get_by_id new remove_by_id set_icon set_icon_as_template set_menu set_show_menu_on_left_click "
       "set_temp_dir_path set_title set_tooltip set_visible"},
      {"webview", "get_all_webviews internal_toggle_devtools webview_position webview_size"},
      {"window",
       "available_monitors current_monitor cursor_position get_all_windows inner_position inner_size "
       "internal_toggle_maximize is_always_on_top is_closable is_decorated is_enabled is_focused is_fullscreen "
       "is_maximizable is_maximized is_minimizable is_minimized is_resizable is_visible monitor_from_point "
       "outer_position outer_size primary_monitor scale_factor theme title close minimize show start_dragging "
       "toggle_maximize"},
      {"dialog", "ask confirm message open save"},
      {"process", "exit restart"},
      {"shell", "open"},
      {"updater", "check download download_and_install install"},
  };
  std::set<std::string> keys;
  for (const auto& [plugin, commands] : rows) {
    // Reading word by word turns the row "process" with "exit restart" into the keys
    // plugin:process|exit and plugin:process|restart.
    std::istringstream words(commands);
    std::string command;
    while (words >> command) keys.insert("plugin:" + std::string(plugin) + "|" + command);
  }
  return keys;
}

TEST(Permissions, TheDefinitionsHaveAnAllowAndADenyForEachCommand) {
  auto plugins = plugin_permissions();
  EXPECT_EQ(plugins.size(), 14u);
  std::size_t definitions = 0;
  std::set<std::string> commands;
  for (const auto& [name, record] : plugins) {
    EXPECT_FALSE(record.default_group.empty()) << name;
    definitions += record.definitions.size();
    for (const auto& [id, def] : record.definitions) {
      // A definition names exactly one command, on either the allow or the deny side. The next
      // line relies on this when it takes the front of whichever list is filled.
      EXPECT_EQ(def.allow.size() + def.deny.size(), 1u) << id;
      // The set folds the allow and the deny definition of a command into one entry, which is why
      // 350 definitions stand against 175 commands.
      commands.insert(name + "|" + (def.allow.empty() ? def.deny : def.allow).front());
    }
  }
  EXPECT_EQ(commands.size(), 175u);
  EXPECT_EQ(definitions, 350u);
  // The definitions are filed under "core:window" while calls use "plugin:window|", and
  // identifiers are written with hyphens where the command has underscores.
  const auto& window = plugins.at("core:window").definitions;
  EXPECT_EQ(window.at("allow-toggle-maximize").allow, std::vector<std::string>{"toggle_maximize"});
  EXPECT_EQ(window.at("deny-start-dragging").deny, std::vector<std::string>{"start_dragging"});
}

TEST(Permissions, TheWindowsGrantsResolveToExactlyTheGrantTable) {
  auto access = program_access_list();
  std::set<std::string> keys;
  for (const auto& [key, entries] : access->allowed) {
    keys.insert(key);
    // An assertion that stops the test, because entries[0] is read right after it and must exist.
    ASSERT_EQ(entries.size(), 1u) << key;
    EXPECT_TRUE(entries[0].local) << key;
    EXPECT_EQ(entries[0].windows, std::vector<std::string>{"main"}) << key;
    EXPECT_TRUE(entries[0].webviews.empty()) << key;
    EXPECT_FALSE(entries[0].scope.has_value()) << key;
  }
  // A new grant changes this count as well as its row above; the window row alone supplies 31 of
  // the 105 keys and the menu row 22.
  EXPECT_EQ(keys.size(), 105u);
  EXPECT_EQ(keys, granted_keys());
  EXPECT_TRUE(access->denied.empty());
  EXPECT_FALSE(access->app_permissions);
}

TEST(Permissions, AdmissionOfEachKindOfCall) {
  auto access = program_access_list();
  // The defaults of CallOrigin have to describe a local call from the window "main", since the
  // grants name that window.
  const CallOrigin main{};
  // This origin has the labels of the granted window and is merely not local, so its refusals rest
  // on that flag. The next one is local but has other labels.
  const CallOrigin remote{.window = "main", .webview = "main", .local = false};
  const CallOrigin other_window{.window = "settings", .webview = "settings", .local = true};
  // Three kinds of command are covered. Plug-in commands need a grant, and "plugin:window" without
  // a command is refused too. Commands without the plugin prefix pass for the local main window
  // even when unknown, but not for a remote origin. The channel fetch passes for both.
  struct Case {
    std::string command;
    CallOrigin origin;
    bool admitted;
  } cases[] = {
      {"plugin:window|set_size", main, false},
      {"plugin:window|hide", main, false},
      {"plugin:window|maximize", main, false},
      {"plugin:window|unmaximize", main, false},
      {"plugin:window|set_title", main, false},
      {"plugin:window|toggle_maximize", main, true},
      {"plugin:window|internal_toggle_maximize", main, true},
      {"plugin:webview|internal_toggle_devtools", main, true},
      {"plugin:shell|execute", main, false},
      {"plugin:shell|spawn", main, false},
      {"plugin:shell|kill", main, false},
      {"plugin:shell|stdin_write", main, false},
      {"plugin:shell|open", main, true},
      {"plugin:process|exit", main, true},
      {"plugin:updater|download", main, true},
      {"plugin:updater|install", main, true},
      {"plugin:clipboard|read_text", main, false},  // a plug-in the program does not have
      {"plugin:window", main, false},
      {"plugin:window|show", remote, false},
      {"plugin:event|listen", remote, false},
      {"plugin:window|show", other_window, false},
      {"list_instances", main, true},
      {"no_such_command", main, true},  // admitted; the dispatcher answers "not found"
      {"list_instances", remote, false},
      {std::string(channel_fetch_command), main, true},
      {std::string(channel_fetch_command), remote, true},
  };
  for (const auto& c : cases) {
    // An empty result admits the call; otherwise it holds the error text for the caller.
    auto refused = refusal(*access, c.command, c.origin);
    if (c.admitted) {
      EXPECT_FALSE(refused.has_value()) << c.command << ": " << refused.value_or("");
    } else {
      EXPECT_EQ(refused, "Command " + c.command + " not allowed by ACL") << c.command;
    }
  }
}

TEST(Permissions, ADeniedEntryWinsAndUnknownIdentifiersFail) {
  auto plugins = plugin_permissions();
  // The default group of process brings exit and restart, and the added deny takes back exit
  // alone. Refusing exit while restart still passes shows that a deny beats an allow for the same
  // command without touching its neighbours.
  Capability grants{.windows = {"main"}, .webviews = {}, .permissions = {"process:default", "process:deny-exit"}};
  auto access = resolve(plugins, {grants});
  EXPECT_EQ(refusal(access, "plugin:process|exit", {}), "Command plugin:process|exit not allowed by ACL");
  EXPECT_FALSE(refusal(access, "plugin:process|restart", {}).has_value());

  Capability unknown{.windows = {"main"}, .webviews = {}, .permissions = {"process:allow-fly"}};
  // An unknown identifier throws while the list is being built, so a misspelled grant cannot pass
  // unnoticed. The first case has a known plug-in with an unknown permission, the second an
  // unknown plug-in.
  EXPECT_THROW(resolve(plugins, {unknown}), std::exception);
  Capability no_plugin{.windows = {"main"}, .webviews = {}, .permissions = {"clipboard:default"}};
  EXPECT_THROW(resolve(plugins, {no_plugin}), std::exception);
}

TEST(Permissions, WindowPatternsAreGlobs) {
  // A pattern must cover the whole label: "main" does not match "main2", nor "m*n" "mainx". A
  // question mark stands for one character, and the empty pattern matches the empty label but not
  // "main".
  struct Case {
    const char* pattern;
    const char* label;
    bool match;
  } cases[] = {{"main", "main", true},   {"main", "main2", false}, {"main", "mai", false},
               {"*", "anything", true},  {"m*n", "main", true},    {"m*n", "mainx", false},
               {"ma?n", "main", true},   {"*-*", "a-b", true},     {"", "", true},
               {"", "main", false}};
  for (const auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.label), c.match) << c.pattern << " " << c.label;
}

TEST(ShellOpen, OnlyWebMailAndTelephoneAddressesPassThePattern) {
  struct Case {
    const char* address;
    bool allowed;
  } cases[] = {
      {"https://modrinth.com/mod/sodium", true},
      {"http://example.org", true},
      {"https://ab", true},
      {"mailto:someone@example.org", true},
      {"tel:+4912345", false},  // "+" is no word character
      {"tel:0123", true},
      {"https://a", false},  // one character after the scheme is not enough
      {"http://x", false},
      {"mailto:x", false},
      {"tel:1", false},
      {"https://", false},
      {"https://-x.example", false},
      {"file:///etc/passwd", false},
      {"ftp://host/file", false},
      {"/relative/path", false},
      {"HTTPS://EXAMPLE.COM", false},
      {"javascript:alert(1)", false},
      {" https://example.org", false},
      {"https://a\nb", false},
  };
  // open_refusal returns the reason for refusing, so an allowed address is one with no result.
  for (const auto& c : cases) EXPECT_EQ(!open_refusal(c.address).has_value(), c.allowed) << c.address;
  auto refused = open_refusal("file:///etc/passwd");
  ASSERT_TRUE(refused.has_value());
  // The refusal must tell where matching failed and quote the pattern itself.
  EXPECT_NE(refused->find("position 0"), std::string::npos);
  EXPECT_NE(refused->find(std::string(open_pattern)), std::string::npos);
  // An edit that changes the length of the pattern fails here even if the addresses above still
  // come out the same.
  EXPECT_EQ(open_pattern.size(), 42u);
}

}  // namespace
}  // namespace orv::app::shell
