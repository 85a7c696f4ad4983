/*
 * Assembles the configuration from struct defaults plus one window and the updater's address and
 * key, and finds a window by its label.
 */
#include "app/shell/config.hpp"

#include "core/http/endpoints.hpp"

#ifndef ORVIKAN_UPDATER_PUBKEY
#define ORVIKAN_UPDATER_PUBKEY ""
#endif

namespace orv::app::shell {

// The result points into windows, so it lasts only while that vector is unchanged; null when no
// label matches.
const WindowConfig* AppConfig::window(std::string_view label) const {
  for (const auto& w : windows) {
    if (w.label == label) return &w;
  }
  return nullptr;
}

AppConfig default_config() {
  AppConfig config;
  config.windows.push_back(WindowConfig{});
  config.updater.endpoints.push_back(core::http::Endpoints{}.updater + "/latest.json");
  config.updater.pubkey = ORVIKAN_UPDATER_PUBKEY;
  return config;
}

}  // namespace orv::app::shell
