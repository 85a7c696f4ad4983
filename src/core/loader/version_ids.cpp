#include "core/loader/version_ids.hpp"

namespace orv::core::loader {

std::string forge_version_id(std::string_view v) {
  auto dash = v.find('-');
  if (dash == std::string_view::npos) return "forge-" + std::string(v);
  return std::string(v.substr(0, dash)) + "-forge-" + std::string(v.substr(dash + 1));
}

std::string neoforge_version_id(std::string_view v) { return "neoforge-" + std::string(v); }

std::string fabric_version_id(std::string_view game, std::string_view loader) {
  return "fabric-loader-" + std::string(loader) + "-" + std::string(game);
}

std::string quilt_version_id(std::string_view game, std::string_view loader) {
  return "quilt-loader-" + std::string(loader) + "-" + std::string(game);
}

}  // namespace orv::core::loader
