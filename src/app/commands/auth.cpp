/*
 * Carries out the account commands as thin coroutines over the auth services and the profile
 * queries. Sign-in takes two calls: start_auth requests a device code, and poll_auth takes that
 * code to finish. Plain synchronous work goes through spawn_blocking, while the sign-in poll and
 * the refresh are tasks already and are awaited directly.
 */
#include "app/commands/auth.hpp"

#include "core/auth/accounts.hpp"
#include "core/auth/head.hpp"
#include "core/auth/services.hpp"
#include "core/runtime/blocking.hpp"
#include "db/queries/auth.hpp"

namespace orv::app::commands {

namespace auth = core::auth;
using core::runtime::spawn_blocking;

Task<records::DeviceCodeInfo> start_auth(const AppState& state) {
  co_return co_await spawn_blocking([&] { return auth::request_device_code(state.http, state.endpoints); });
}

Task<records::PollAuthResult> poll_auth(const AppState& state, std::string device_code) {
  co_return co_await auth::poll_sign_in(*state.accounts, *state.db, state.http, state.endpoints,
                                        std::move(device_code));
}

Task<std::vector<records::AuthProfile>> list_profiles(const AppState& state) {
  // The rows are read and converted in one job, so both steps stay inside spawn_blocking; no rows
  // give an empty list.
  co_return co_await spawn_blocking([&] {
    std::vector<records::AuthProfile> out;
    for (const auto& row : db::db_list_profiles(*state.db)) out.push_back(auth::to_auth_profile(row, state.endpoints));
    return out;
  });
}

Task<void> set_active_profile(const AppState& state, std::string profile_id) {
  // The job captures profile_id by reference, which holds only because co_await keeps this
  // coroutine's frame until the job is done.
  co_await spawn_blocking([&] { db::db_set_active_profile(*state.db, profile_id); });
}

Task<void> logout(const AppState& state, std::string profile_id) {
  co_await spawn_blocking([&] { db::db_logout_profile(*state.db, profile_id); });
}

Task<records::AuthProfile> refresh_auth(const AppState& state, std::string profile_id) {
  auto row = co_await auth::refresh_account(*state.accounts, *state.db, state.http, state.endpoints,
                                            std::move(profile_id));
  co_return auth::to_auth_profile(row, state.endpoints);
}

Task<std::string> fetch_skin_head(const AppState& state, std::string uuid) {
  co_return co_await spawn_blocking([&] { return auth::fetch_player_head(state.http, state.endpoints, uuid); });
}

}  // namespace orv::app::commands
