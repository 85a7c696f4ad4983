/*
 * Signs accounts in and keeps their stored tokens fresh. A sign-in turns a device code into
 * platform tokens, those into a game login, and that into a stored profile row; a refresh repeats
 * the middle part with the stored refresh token. The coroutines at the end first take a guard from
 * AccountLocks, then run the network and database work through spawn_blocking while they hold it.
 * A failed sign-in becomes an error result, whereas failures of a refresh reach the caller as
 * exceptions.
 */
#include "core/auth/accounts.hpp"

#include "base/error.hpp"
#include "base/log.hpp"
#include "core/auth/services.hpp"
#include "core/runtime/blocking.hpp"

#include <chrono>
#include <iterator>
#include <optional>
#include <utility>
#include <variant>

namespace orv::core::auth {

namespace {

constexpr std::string_view kLog = "orvik_core::auth";

// Casts explicitly because the system clock's own tick differs between platforms.
time::Timestamp now() { return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()); }

std::string expiry_after(std::int64_t seconds) { return time::format_rfc3339(now() + std::chrono::seconds(seconds)); }

// One attempt, from the poll to the stored row. The row is written last, so a failed login,
// ownership check or profile request throws before anything is stored.
records::PollAuthResult sign_in_once(db::Pool& pool, const http::HttpClient& http, const http::Endpoints& endpoints,
                                     const std::string& device_code) {
  auto polled = poll_device_token(http, endpoints, device_code);
  if (std::holds_alternative<Pending>(polled)) return records::PollAuthResult::pending();
  const MsaTokens& msa = std::get<MsaTokens>(polled);

  GameLogin game = log_in_to_game(http, endpoints, msa.access_token);
  check_game_ownership(http, endpoints, game.access_token);
  GameProfile profile = fetch_game_profile(http, endpoints, game.access_token);

  db::AuthProfileRow row;
  row.id = records::Uuid::random_v4().to_string();
  row.username = std::move(profile.name);
  row.mc_uuid = std::move(profile.id);
  row.is_active = 1;
  row.expires_at = expiry_after(game.expires_in);
  row.msa_refresh_token = msa.refresh_token;
  row.mc_access_token = std::move(game.access_token);
  row.xuid = std::move(game.xuid);
  // The row that the store returns replaces the local one, so the log line and the result use its
  // values rather than the id generated above.
  row = db::db_store_signed_in_profile(pool, std::move(row));
  log::info(kLog, "Signed in as {} (profile {})", row.username, row.id);
  return records::PollAuthResult::complete(to_auth_profile(row, endpoints));
}

db::AuthProfileRow refresh_row(db::Pool& pool, const http::HttpClient& http, const http::Endpoints& endpoints,
                               db::AuthProfileRow row) {
  MsaTokens msa = refresh_msa_tokens(http, endpoints, row.msa_refresh_token);
  GameLogin game = log_in_to_game(http, endpoints, msa.access_token);
  // An answer without a new refresh token keeps the stored one, as an empty value written over it
  // would leave nothing to refresh with next time.
  if (!msa.refresh_token.empty()) row.msa_refresh_token = std::move(msa.refresh_token);
  row.mc_access_token = std::move(game.access_token);
  row.xuid = std::move(game.xuid);
  row.expires_at = expiry_after(game.expires_in);
  db::db_update_profile_tokens(pool, row.id, row.msa_refresh_token, row.mc_access_token, row.xuid, row.expires_at);
  log::info(kLog, "Refreshed the tokens of profile {}", row.id);
  return row;
}

db::AuthProfileRow stored_row(db::Pool& pool, const std::string& profile_id) {
  auto row = db::db_get_profile(pool, profile_id);
  if (!row) throw Error(std::string(kNoProfile));
  // Moves the row out of the local optional, which would otherwise be copied.
  return std::move(*row);
}

}  // namespace

AccountLocks::PollGuard::~PollGuard() {
  // A guard without an owner holds no code, so it has nothing to release.
  if (!owner_) return;
  std::lock_guard lock(owner_->mu_);
  owner_->polling_.erase(code_);
}

runtime::Task<AccountLocks::RefreshGuard> AccountLocks::lock_refresh(std::string profile_id) {
  return refreshing_.lock(std::move(profile_id));
}

// The insertion is both the test and the claim, made under one lock: of two polls with the same
// code, the second finds it present and gets an empty guard. The full guard is built directly in
// the caller's storage, so no temporary's destructor tries to take `mu_` while it is held here.
AccountLocks::PollGuard AccountLocks::begin_poll(const std::string& device_code) {
  std::lock_guard lock(mu_);
  if (!polling_.insert(device_code).second) return {};
  return PollGuard(this, device_code);
}

std::size_t AccountLocks::locked_accounts() const { return refreshing_.held(); }

std::string avatar_url(const http::Endpoints& endpoints, std::string_view mc_uuid) {
  auto id = records::Uuid::parse(mc_uuid);
  // An id that cannot be parsed gives an empty address instead of an error.
  if (!id) return {};
  return endpoints.player_heads + "/avatar/" + id->to_hex() + "/128";
}

time::Timestamp stored_expiry(const db::AuthProfileRow& row) {
  // Text that cannot be parsed becomes the clock's epoch, which needs_refresh() sees as long
  // expired.
  return time::parse_rfc3339(row.expires_at).value_or(time::Timestamp{});
}

bool needs_refresh(const db::AuthProfileRow& row, time::Timestamp at) {
  // An expiry equal to `at` already counts as expired.
  return row.mc_access_token.empty() || stored_expiry(row) <= at;
}

// The row's own id must parse or this throws, while a game id that does not parse is passed on as
// stored.
records::AuthProfile to_auth_profile(const db::AuthProfileRow& row, const http::Endpoints& endpoints) {
  auto id = records::Uuid::parse(row.id);
  if (!id) throw Error("Stored account has an invalid id: " + row.id);
  auto game_id = records::Uuid::parse(row.mc_uuid);
  return records::AuthProfile{
      .id = *id,
      .username = row.username,
      .mc_uuid = game_id ? game_id->to_hex() : row.mc_uuid,
      .avatar_url = avatar_url(endpoints, row.mc_uuid),
      .is_active = row.is_active == 1,
      .expires_at = stored_expiry(row),
  };
}

runtime::Task<records::PollAuthResult> poll_sign_in(AccountLocks& locks, db::Pool& pool,
                                                    const http::HttpClient& http,
                                                    const http::Endpoints& endpoints, std::string device_code) {
  // The platform hands the tokens out once: a second poll of the same code while the
  // first is under way would only earn an error.
  auto guard = locks.begin_poll(device_code);
  if (!guard) co_return records::PollAuthResult::pending();
  try {
    // The lambda may capture by reference because the coroutine's frame, with its own copy of
    // `device_code`, stays alive until the awaited work is done. Awaiting inside the try block is
    // what brings the work's exceptions to the handler below.
    co_return co_await runtime::spawn_blocking([&] { return sign_in_once(pool, http, endpoints, device_code); });
  } catch (const std::exception& e) {
    log::warn(kLog, "Sign-in failed: {}", e.what());
    co_return records::PollAuthResult::error(e.what());
  }
}

// Refreshes without looking at the expiry, unlike fresh_account(). The row is read under the
// guard, so the refresh token used is the one stored at that point.
runtime::Task<db::AuthProfileRow> refresh_account(AccountLocks& locks, db::Pool& pool, const http::HttpClient& http,
                                                  const http::Endpoints& endpoints, std::string profile_id) {
  auto guard = co_await locks.lock_refresh(profile_id);
  co_return co_await runtime::spawn_blocking(
      [&] { return refresh_row(pool, http, endpoints, stored_row(pool, profile_id)); });
}

runtime::Task<db::AuthProfileRow> fresh_account(AccountLocks& locks, db::Pool& pool, const http::HttpClient& http,
                                                const http::Endpoints& endpoints, std::string profile_id) {
  auto guard = co_await locks.lock_refresh(profile_id);
  co_return co_await runtime::spawn_blocking([&] {
    db::AuthProfileRow row = stored_row(pool, profile_id);
    // Decided on a row read after the guard was taken: when two callers find the same token
    // expired, the second reads the row the first has stored and returns it without another
    // refresh.
    if (!needs_refresh(row, now())) return row;
    return refresh_row(pool, http, endpoints, std::move(row));
  });
}

}  // namespace orv::core::auth
