#pragma once
// Account tokens sealed at rest: AES-256-GCM under the installation's one token key,
// kept in the key file `enc.key` and, as a second copy, in the credential store.
//
// Sealed text: "orvikenc:" + base64url(nonce[12] || ciphertext || tag[16]), no padding.

#include "platform/credential_store.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::db::crypto {

inline constexpr std::string_view kSealedPrefix = "orvikenc:";
inline constexpr std::string_view kKeyFileName = "enc.key";
inline constexpr std::string_view kStoreService = "Orvikan";
inline constexpr std::string_view kStoreUser = "token_key";

using TokenKey = std::array<std::uint8_t, 32>;

// True when `stored` begins with the sealed prefix.
bool is_sealed(std::string_view stored);

class TokenCipher {
 public:
  TokenCipher() = default;  // without a key: sealing and opening sealed values fail
  explicit TokenCipher(const TokenKey& key) : key_(key) {}

  bool has_key() const { return key_.has_value(); }

  // Seals any text, the empty one included; every call draws a fresh nonce.
  std::string encrypt_token(std::string_view plain) const;
  // Opens a sealed text; a value without the prefix is returned unchanged.
  std::string decrypt_token(std::string_view stored) const;

 private:
  std::optional<TokenKey> key_;
};

// Finds or makes the token key for the data directory `dir` and returns a cipher on it.
// Order: the key file; else the credential-store entry (service "Orvikan", user
// "token_key"), written back to the file; else a new random key, written to the file
// (mode 0600, through a temporary file) and then to the store. A key file that exists
// but cannot be used is first moved aside to a dated name, so its key is never lost.
// Throws orv::Error when a new key cannot be written or a bad key file cannot be moved.
TokenCipher init_key(const std::filesystem::path& dir, platform::CredentialStore& store);

}  // namespace orv::db::crypto
