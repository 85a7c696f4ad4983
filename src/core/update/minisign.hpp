#pragma once
// Minisign public keys and signatures, verified with OpenSSL's Ed25519 and BLAKE2b-512.
//
// A signature file has four lines: an untrusted comment, the signature (the algorithm
// "Ed" over the message itself, or "ED" over its BLAKE2b-512 digest, the signer's key id
// and 64 signature bytes), the trusted comment, and the global signature over the
// signature bytes followed by the trusted comment. A public key file has two lines: an
// untrusted comment and the key ("Ed", the key id, 32 key bytes). Both are read from
// base64 of the whole file, the form the updater's settings and release descriptions use.
//
//   auto key = read_public_key(settings.pubkey);
//   auto sig = read_signature(release.signature);
//   check_signature(key, sig);          // key id and trusted comment
//   verify_message(key, sig, bytes);    // or a Blake2b512 digest for a prehashed one

#include <openssl/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orv::core::update {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

enum class SignatureKind {
  legacy,     // "Ed": over the message
  prehashed,  // "ED": over the message's BLAKE2b-512 digest
};

struct Signature {
  SignatureKind kind = SignatureKind::prehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// The key from base64 of a public key file. Throws orv::Error
// "The update key of this build is not a minisign public key".
PublicKey read_public_key(std::string_view base64_file);

// The signature from base64 of a signature file. Throws orv::Error: "The update has no
// signature", "The update signature is not valid base64", "The update signature is not a
// minisign signature", "The update signature uses an unknown algorithm".
Signature read_signature(std::string_view base64_file);

// The key id as minisign shows it: the number in upper-case hex, without leading zeros.
std::string key_id_text(const KeyId& id);

// Checks what can be checked before the message: the signature's key id is the key's,
// and the global signature holds for the signature and its trusted comment. Throws
// orv::Error "The update was signed with another key (key id X; this build trusts Y)"
// or "The update signature's trusted comment does not verify".
void check_signature(const PublicKey& key, const Signature& signature);

// Throws orv::Error "The update package does not match its signature" unless the
// signature holds for `message` (legacy) or for its digest (prehashed).
void verify_message(const PublicKey& key, const Signature& signature, std::string_view message);
// The same for a prehashed signature, given the message's BLAKE2b-512 digest.
void verify_digest(const PublicKey& key, const Signature& signature, const std::array<std::uint8_t, 64>& digest);

// BLAKE2b-512 over a message fed in pieces.
class Blake2b512 {
 public:
  Blake2b512();

  void update(std::string_view bytes);
  std::array<std::uint8_t, 64> finish();

 private:
  struct Free {
    void operator()(EVP_MD_CTX* ctx) const;
  };
  std::unique_ptr<EVP_MD_CTX, Free> ctx_;
};

}  // namespace orv::core::update
