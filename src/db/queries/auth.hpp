#pragma once
// Statements on the `auth_profiles` table. Writers seal both tokens before binding
// them; readers open both before handing a row out, so callers only see plain tokens.

#include "db/crypto.hpp"
#include "db/pool.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::db {

struct AuthProfileRow {
  std::string id;
  std::string username;
  std::string mc_uuid;
  std::int64_t is_active = 0;
  std::string expires_at;  // RFC 3339
  std::string created_at;  // set by the database: YYYY-MM-DD HH:MM:SS
  std::string msa_refresh_token;
  std::string mc_access_token;
  std::string xuid;

  bool operator==(const AuthProfileRow&) const = default;
};

// The row with both tokens opened; throws the cipher's error.
AuthProfileRow decrypt_profile_tokens(const crypto::TokenCipher& cipher, AuthProfileRow row);

// Stores a new account as the only active one, in one transaction: on any failure the
// previous accounts and the previous active one stay as they were.
void db_insert_profile(Pool& pool, const AuthProfileRow& row);
// Stores a freshly signed-in account as the only active one, in one transaction. When an
// account with the same mc_uuid (hyphens and case aside) is stored already, the oldest
// such row takes the new name, tokens, xuid and expiry and keeps its id and created_at;
// otherwise `row` is inserted. Returns the row as stored, with plain tokens.
AuthProfileRow db_store_signed_in_profile(Pool& pool, AuthProfileRow row);
// Oldest created_at first (insertion order among equal times).
std::vector<AuthProfileRow> db_list_profiles(Pool& pool);
std::optional<AuthProfileRow> db_get_active_profile(Pool& pool);
std::optional<AuthProfileRow> db_get_profile(Pool& pool, const std::string& id);
// Makes `id` the only active account, in one transaction. An id without a row leaves
// no account active.
void db_set_active_profile(Pool& pool, const std::string& id);
void db_update_profile_tokens(Pool& pool, const std::string& id, const std::string& msa_refresh_token,
                              const std::string& mc_access_token, const std::string& xuid,
                              const std::string& expires_at);
void db_delete_profile(Pool& pool, const std::string& id);
// Sign-out: deletes the account, then makes the oldest remaining one the only active
// one, whichever was active before; one transaction. Tokens are not opened, so an
// account sealed under a lost key can still be removed.
void db_logout_profile(Pool& pool, const std::string& id);

// The start-up pass: seals every token still stored plain (an already sealed token is
// left as it is). Stops at the first failure, keeping the rows converted so far.
void db_encrypt_plaintext_tokens(Pool& pool);

}  // namespace orv::db
