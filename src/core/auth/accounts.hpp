#pragma once
// Signed-in accounts: finishing a device-code sign-in, refreshing an account's tokens,
// and the account as the front-end sees it.
//
// The refresh token changes with every refresh, so two refreshes of one account must
// never overlap: every refresh goes through the AccountLocks that the shared state
// holds, which lets one refresh per account run at a time (others wait their turn).
// The launch calls fresh_account before it starts a game:
//
//   db::AuthProfileRow row = co_await auth::fresh_account(*state.accounts, *state.db, state.http,
//                                                         state.endpoints, profile_id);

#include "base/time.hpp"
#include "core/http/client.hpp"
#include "core/http/endpoints.hpp"
#include "core/runtime/keyed_locks.hpp"
#include "core/runtime/task.hpp"
#include "db/queries/auth.hpp"
#include "records/results.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace orv::core::auth {

inline constexpr std::string_view kNoProfile = "No active profile found";

// Who is refreshing which account, and which device codes are being polled. One per
// process, shared by every command.
class AccountLocks {
 public:
  // Held while one account's tokens are refreshed.
  using RefreshGuard = runtime::KeyedLocks<std::string>::Guard;

  // Held while one poll of a device code runs; empty when another poll of it runs.
  class PollGuard {
   public:
    PollGuard() = default;
    PollGuard(AccountLocks* owner, std::string code) : owner_(owner), code_(std::move(code)) {}
    PollGuard(PollGuard&& o) noexcept : owner_(std::exchange(o.owner_, nullptr)), code_(std::move(o.code_)) {}
    PollGuard& operator=(PollGuard&&) = delete;
    ~PollGuard();
    explicit operator bool() const { return owner_ != nullptr; }

   private:
    AccountLocks* owner_ = nullptr;
    std::string code_;
  };

  // Waits until no other refresh of `profile_id` runs.
  runtime::Task<RefreshGuard> lock_refresh(std::string profile_id);
  // The guard of a new poll of `device_code`, or an empty one when a poll of it runs.
  PollGuard begin_poll(const std::string& device_code);

  // How many accounts have a lock right now (held or waited for).
  std::size_t locked_accounts() const;

 private:
  runtime::KeyedLocks<std::string> refreshing_;
  mutable std::mutex mu_;  // guards polling_
  std::set<std::string> polling_;
};

// The head-service address of the player's 128-pixel head with its overlay.
std::string avatar_url(const http::Endpoints& endpoints, std::string_view mc_uuid);

// The stored expiry; a text that cannot be read counts as long past (the epoch).
time::Timestamp stored_expiry(const db::AuthProfileRow& row);

// When the game token must be renewed before use: its expiry has passed or cannot be
// read, or the stored token is empty.
bool needs_refresh(const db::AuthProfileRow& row, time::Timestamp now);

// The row as the front-end sees it; throws orv::Error for a row whose id is not a UUID.
records::AuthProfile to_auth_profile(const db::AuthProfileRow& row, const http::Endpoints& endpoints);

// One poll of a device-code sign-in. Never throws: pending while the user has not
// finished (or while another poll of the same code runs), complete once the account is
// signed in, checked to own the game and stored as the only active account (an account
// stored before keeps its row), else error with the failing step's text.
runtime::Task<records::PollAuthResult> poll_sign_in(AccountLocks& locks, db::Pool& pool,
                                                    const http::HttpClient& http,
                                                    const http::Endpoints& endpoints, std::string device_code);

// Renews the tokens of the account `profile_id` (active or not) through the refresh
// grant, Xbox Live, XSTS and the game login; stores them sealed with the new expiry and
// xuid, and returns the stored row with plain tokens. Errors: "No active profile found"
// when no account has that id, "Token refresh: ", the chain's texts, the database's.
runtime::Task<db::AuthProfileRow> refresh_account(AccountLocks& locks, db::Pool& pool, const http::HttpClient& http,
                                                  const http::Endpoints& endpoints, std::string profile_id);

// The account with a usable game token: refreshed as refresh_account does when
// needs_refresh says so, judged after any refresh of it that was under way has ended.
runtime::Task<db::AuthProfileRow> fresh_account(AccountLocks& locks, db::Pool& pool, const http::HttpClient& http,
                                                const http::Endpoints& endpoints, std::string profile_id);

}  // namespace orv::core::auth
