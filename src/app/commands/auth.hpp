#pragma once
// Commands of Microsoft accounts.

#include "app/commands/common.hpp"
#include "records/results.hpp"

namespace orv::app::commands {

Task<void> start_auth(const AppState& state);
Task<void> poll_auth(const AppState& state, std::string device_code);
Task<void> list_profiles(const AppState& state);
Task<void> set_active_profile(const AppState& state, std::string profile_id);
Task<void> logout(const AppState& state, std::string profile_id);
Task<void> refresh_auth(const AppState& state, std::string profile_id);
Task<void> fetch_skin_head(const AppState& state, std::string uuid);

}  // namespace orv::app::commands
