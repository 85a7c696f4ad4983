#include "app/commands/loader.hpp"

namespace orv::app::commands {

Task<void> get_fabric_loaders(const AppState&, std::string) { not_available("get_fabric_loaders"); }
Task<void> get_quilt_loaders(const AppState&, std::string) { not_available("get_quilt_loaders"); }
Task<void> get_neoforge_loaders(const AppState&, std::string) { not_available("get_neoforge_loaders"); }
Task<void> get_forge_loaders(const AppState&, std::string) { not_available("get_forge_loaders"); }

}  // namespace orv::app::commands
