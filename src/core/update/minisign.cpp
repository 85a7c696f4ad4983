/*
 * Parses minisign keys and signatures into fixed-size fields and checks them against a message or
 * its digest. The two readers check the line layout and decoded lengths before copying a byte, so
 * the later steps can rely on full fields. check_signature() has to run before verify_message() or
 * verify_digest(), because those two compare neither key ids nor the trusted comment. Failures end
 * in an Error, and both signature checks go through ed25519_verify().
 */
#include "core/update/minisign.hpp"

#include "base/base64.hpp"
#include "base/error.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace orv::core::update {

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";

constexpr std::string_view bad_key_text = "The update key of this build is not a minisign public key";
constexpr std::string_view no_signature_text = "The update has no signature";
constexpr std::string_view bad_base64_text = "The update signature is not valid base64";
constexpr std::string_view bad_signature_text = "The update signature is not a minisign signature";
constexpr std::string_view unknown_algorithm_text = "The update signature uses an unknown algorithm";
constexpr std::string_view bad_comment_text = "The update signature's trusted comment does not verify";
constexpr std::string_view mismatch_text = "The update package does not match its signature";

// The file's lines without their line ends ("\n" or "\r\n"); a last line end is optional.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, so the decoded file must outlive them. Empty text gives no lines,
  // "a\r\nb\n" gives "a" and "b", and a blank line in between counts as a line.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // Without this break the loop would not end: npos + 1 wraps to 0, and remove_prefix(0) removes
    // nothing.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Copies exactly N bytes without looking at the size of `bytes`; callers check the decoded length
// first.
template <std::size_t N>
void copy_to(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  std::memcpy(out.data(), bytes.data(), N);
}

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

// `signature` must point to 64 bytes. A failure to set up the key or context also returns false,
// so the caller reports it like a signature that does not hold.
bool ed25519_verify(const PublicKey& key, const std::uint8_t* signature, std::string_view message) {
  std::unique_ptr<EVP_PKEY, KeyFree> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // The digest type stays null because Ed25519 does its own hashing; OpenSSL accepts it only in
  // the one-shot call below.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // Compared with 1 because OpenSSL may return a negative value on error, which would count as
  // true in a plain test.
  return EVP_DigestVerify(ctx.get(), signature, 64, reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

}  // namespace

PublicKey read_public_key(std::string_view base64_file) {
  auto file = base64::decode_standard(base64_file);
  if (!file) throw Error(std::string(bad_key_text));
  auto lines = lines_of(*file);
  if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix)) throw Error(std::string(bad_key_text));
  auto bytes = base64::decode_standard(lines[1]);
  // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key, which gives the offsets
  // 2 and 10 below.
  if (!bytes || bytes->size() != 42 || !bytes->starts_with("Ed")) throw Error(std::string(bad_key_text));
  PublicKey key;
  copy_to(key.key_id, std::string_view(*bytes).substr(2, 8));
  copy_to(key.key, std::string_view(*bytes).substr(10, 32));
  return key;
}

Signature read_signature(std::string_view base64_file) {
  // Tested before decoding so that an absent signature gets its own message instead of a complaint
  // about the format.
  if (base64_file.empty()) throw Error(std::string(no_signature_text));
  auto file = base64::decode_standard(base64_file);
  if (!file) throw Error(std::string(bad_base64_text));
  auto lines = lines_of(*file);
  if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
    throw Error(std::string(bad_signature_text));
  auto sig = base64::decode_standard(lines[1]);
  auto global = base64::decode_standard(lines[3]);
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature; the global
  // signature is 64 bare bytes with no header.
  if (!sig || sig->size() != 74 || !global || global->size() != 64) throw Error(std::string(bad_signature_text));
  Signature out;
  const std::string_view algorithm = std::string_view(*sig).substr(0, 2);
  // The two names differ only in case, so the comparison must stay case-sensitive.
  if (algorithm == "Ed") {
    out.kind = SignatureKind::legacy;
  } else if (algorithm == "ED") {
    out.kind = SignatureKind::prehashed;
  } else {
    throw Error(std::string(unknown_algorithm_text));
  }
  copy_to(out.key_id, std::string_view(*sig).substr(2, 8));
  copy_to(out.signature, std::string_view(*sig).substr(10, 64));
  // The prefix ends with a space, so what remains is the exact text the global signature covers;
  // trimming it further would break that check.
  out.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  copy_to(out.global_signature, *global);
  return out;
}

std::string key_id_text(const KeyId& id) {
  // Stored little-endian; shown as the number.
  std::uint64_t n = 0;
  // Goes from the last byte to the first, so the last ends up highest: bytes 34 12 followed by six
  // zeros give 0x1234, shown as "1234".
  for (auto it = id.rbegin(); it != id.rend(); ++it) n = n << 8 | *it;
  return fmt::format("{:X}", n);
}

void check_signature(const PublicKey& key, const Signature& signature) {
  if (signature.key_id != key.key_id)
    throw Error(fmt::format("The update was signed with another key (key id {}; this build trusts {})",
                            key_id_text(signature.key_id), key_id_text(key.key_id)));
  // Built from the raw signature bytes, not their base64 text, with no separator before the
  // comment: a 10-byte comment makes 74 signed bytes.
  std::string signed_part(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  signed_part += signature.trusted_comment;
  if (!ed25519_verify(key, signature.global_signature.data(), signed_part)) throw Error(std::string(bad_comment_text));
}

void verify_message(const PublicKey& key, const Signature& signature, std::string_view message) {
  if (signature.kind == SignatureKind::prehashed) {
    Blake2b512 hash;
    hash.update(message);
    verify_digest(key, signature, hash.finish());
    return;
  }
  if (!ed25519_verify(key, signature.signature.data(), message)) throw Error(std::string(mismatch_text));
}

void verify_digest(const PublicKey& key, const Signature& signature, const std::array<std::uint8_t, 64>& digest) {
  const std::string_view message(reinterpret_cast<const char*>(digest.data()), digest.size());
  // A legacy signature covers the message itself, so a digest cannot prove it and it is refused
  // here with the mismatch text.
  if (signature.kind != SignatureKind::prehashed || !ed25519_verify(key, signature.signature.data(), message))
    throw Error(std::string(mismatch_text));
}

void Blake2b512::Free::operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }

Blake2b512::Blake2b512() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_blake2b512(), nullptr) != 1) throw Error("BLAKE2b-512 is not available");
}

void Blake2b512::update(std::string_view bytes) {
  if (EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()) != 1) throw Error("BLAKE2b-512 failed");
}

// Ends the hash, and nothing here starts the context again, so each message needs its own object.
std::array<std::uint8_t, 64> Blake2b512::finish() {
  std::array<std::uint8_t, 64> out{};
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(ctx_.get(), out.data(), &n) != 1 || n != out.size()) throw Error("BLAKE2b-512 failed");
  return out;
}

}  // namespace orv::core::update
