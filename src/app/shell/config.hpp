#pragma once
// The application's configuration: identity, the one window, the web content's security
// settings and the plug-in settings. Built once from constant data when the application
// context is built, read-only afterwards.

#include <string>
#include <vector>

namespace orv::app::shell {

struct WindowConfig {
  std::string label = "main";
  bool create = true;               // made by the shell at start-up
  std::string url = "index.html";   // a page of the embedded front-end
  std::string title = "Orvikan";
  int width = 1280;                 // initial inner size, logical pixels
  int height = 800;
  int min_width = 960;
  int min_height = 600;
  bool center = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = false;         // the front-end draws its own title bar
  bool visible = false;             // shown by the front-end once it has rendered
  bool shadow = true;
  bool focus = true;
  bool drag_drop = true;
};

struct PackageInfo {
  std::string name = "Orvikan";
  std::string version = "0.0.3";
  std::string authors;
  std::string description;
  std::string crate_name = "orvik-vamon";
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // one https address ending in "/latest.json"
  // Base64 of the minisign public key file that signs updates (the build setting
  // ORVIKAN_UPDATER_PUBKEY); empty: no updates are offered.
  std::string pubkey;
};

struct AppConfig {
  std::string product_name = "Orvikan";
  std::string version = "0.0.3";            // what the updater compares releases with
  std::string identifier = "dev.orvikan.launcher";  // names the web view's data folder
  PackageInfo package;
  std::vector<WindowConfig> windows;
  // The page's policy travels in the built index.html (a meta element), so no response
  // carries a policy header and the page file is served exactly as stored.
  bool freeze_prototype = false;
  UpdaterSettings updater;

  const WindowConfig* window(std::string_view label) const;
};

// The program's configuration: the window "main" and the updater's endpoint and key.
AppConfig default_config();

}  // namespace orv::app::shell
