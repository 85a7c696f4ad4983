#include "app/commands/auth.hpp"

namespace orv::app::commands {

Task<void> start_auth(const AppState&) { not_available("start_auth"); }
Task<void> poll_auth(const AppState&, std::string) { not_available("poll_auth"); }
Task<void> list_profiles(const AppState&) { not_available("list_profiles"); }
Task<void> set_active_profile(const AppState&, std::string) { not_available("set_active_profile"); }
Task<void> logout(const AppState&, std::string) { not_available("logout"); }
Task<void> refresh_auth(const AppState&, std::string) { not_available("refresh_auth"); }
Task<void> fetch_skin_head(const AppState&, std::string) { not_available("fetch_skin_head"); }

}  // namespace orv::app::commands
