#pragma once
// Commands of Microsoft accounts.

#include "app/commands/common.hpp"
#include "records/results.hpp"

namespace orv::app::commands {

Task<records::DeviceCodeInfo> start_auth(const AppState& state);
// Answers every outcome of the platform and the chain as a result, never as an error.
Task<records::PollAuthResult> poll_auth(const AppState& state, std::string device_code);
Task<std::vector<records::AuthProfile>> list_profiles(const AppState& state);
Task<void> set_active_profile(const AppState& state, std::string profile_id);
Task<void> logout(const AppState& state, std::string profile_id);
Task<records::AuthProfile> refresh_auth(const AppState& state, std::string profile_id);
// "data:image/png;base64,..." of the player's head.
Task<std::string> fetch_skin_head(const AppState& state, std::string uuid);

}  // namespace orv::app::commands
