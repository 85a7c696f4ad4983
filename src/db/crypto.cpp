/*
 * Seals and opens token text with AES-256-GCM and settles which key the installation uses.
 * init_key tries the key file, then the credential store, then fresh random bytes, and returns a
 * TokenCipher holding its own copy of the key. The cipher turns plain text into prefixed base64url
 * and back, passing text without the prefix through unchanged. The key file is what must persist:
 * a failed write to the credential store is tolerated, while a new key that cannot be written to
 * the file stops the set-up.
 */
#include "db/crypto.hpp"

#include "base/base64.hpp"
#include "base/error.hpp"
#include "base/fs.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace orv::db::crypto {

namespace {

constexpr std::string_view kTarget = "orvik_db::crypto";
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr const char* kNoKey = "encryption key not initialised \xE2\x80\x94 call crypto::init_key first";
constexpr const char* kOpenFailed = "AES-GCM decryption failed \xE2\x80\x94 key mismatch or data corrupted";

// The random source is treated as infallible: nothing is sealed without fresh bytes.
void random_bytes(unsigned char* out, std::size_t n) {
  if (RAND_bytes(out, static_cast<int>(n)) != 1) std::abort();
}

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

Ctx new_ctx() {
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw Error("invalid key length");
  return ctx;
}

// Encodes the 32 key bytes as 43 base64url characters for the credential store; key_from_store
// reverses it.
std::string key_text(const TokenKey& key) {
  return base64::encode_url(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

// Accepts exactly 32 bytes and never pads or cuts, so a truncated key file or store entry counts
// as no key.
std::optional<TokenKey> key_from(std::string_view bytes) {
  if (bytes.size() != TokenKey{}.size()) return std::nullopt;
  TokenKey key;
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

// A missing entry, a failed read, malformed base64 and a wrong length all come back as nullopt,
// which sends init_key on to generate a key.
std::optional<TokenKey> key_from_store(platform::CredentialStore& store) {
  try {
    auto secret = store.read(kStoreService, kStoreUser);
    if (!secret) return std::nullopt;
    return key_from(base64::decode_url(*secret));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A free name beside `file`: enc.key.bad-YYYYMMDDTHHMMSSZ, with a counter when taken.
std::filesystem::path aside_name(const std::filesystem::path& file) {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
  std::filesystem::path base = file;
  base += std::string(".bad-") + stamp;
  std::filesystem::path candidate = base;
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link also counts as a taken name. The
  // candidate is rebuilt from base on each pass, giving "-1" and then "-2", not "-1-2".
  for (int n = 1; std::filesystem::exists(std::filesystem::symlink_status(candidate, ec)); ++n) {
    candidate = base;
    candidate += "-" + std::to_string(n);
  }
  return candidate;
}

// Throws when the rename fails, and init_key lets that escape, so a key file that could not be
// moved is not overwritten.
void move_aside(const std::filesystem::path& file) {
  auto target = aside_name(file);
  std::error_code ec;
  std::filesystem::rename(file, target, ec);
  if (ec) throw Error(fmt::format("could not move unusable key file {} aside: {}", file.string(), ec.message()));
  log::warn(kTarget, "crypto: unusable key file kept as {}", target.filename().string());
}

// The whole key file; throws orv::Error with the system's reason (a folder fails here).
std::string read_key_file(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error(std::strerror(errno));
  std::string out;
  char buf[256];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal interrupted the read before data arrived; nothing was lost, so it is simply tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The reason is saved before close(), which may change errno.
      std::string why = std::strerror(errno);
      ::close(fd);
      throw Error(why);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

void write_key_file(const std::filesystem::path& file, const TokenKey& key) {
  fs::write_atomic(file, std::string_view(reinterpret_cast<const char*>(key.data()), key.size()),
                   std::filesystem::perms(0600));
}

}  // namespace

bool is_sealed(std::string_view stored) { return stored.starts_with(kSealedPrefix); }

std::string TokenCipher::encrypt_token(std::string_view plain) const {
  if (!key_) throw Error(kNoKey);
  Ctx ctx = new_ctx();
  // Sets the cipher and key; the nonce follows in a second init call. Its 12 bytes are GCM's
  // default length, so no length needs setting.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_->data(), nullptr) != 1)
    throw Error("invalid key length");

  // One buffer holds nonce, ciphertext and tag, and GCM ciphertext is as long as its plain text.
  // Five bytes of text give 12 + 5 + 16 = 33 bytes, 44 base64url characters, and 53 with the
  // prefix.
  std::string blob(kNonceSize + plain.size() + kTagSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(blob.data());
  // Drawn anew for each call, because repeating a nonce under the same key breaks GCM's secrecy
  // and its tamper check.
  random_bytes(out, kNonceSize);
  int len = 0;
  // The order matters: the tag exists only after the final step, so it is fetched last. The &&
  // chain stops at the first failure.
  bool ok = EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, nullptr, out) == 1 &&
            EVP_EncryptUpdate(ctx.get(), out + kNonceSize, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                              static_cast<int>(plain.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), out + kNonceSize + len, &len) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                                out + kNonceSize + plain.size()) == 1;
  if (!ok) throw Error("AES-GCM encryption failed");
  return std::string(kSealedPrefix) + base64::encode_url(blob);
}

std::string TokenCipher::decrypt_token(std::string_view stored) const {
  // Plain values need no key, so rows not yet sealed can be read even through a
  // default-constructed cipher.
  if (!is_sealed(stored)) return std::string(stored);
  std::string blob;
  try {
    blob = base64::decode_url(stored.substr(kSealedPrefix.size()));
  } catch (const std::exception& e) {
    throw Error(std::string("base64 decode: ") + e.what());
  }
  if (blob.size() < kNonceSize) throw Error(fmt::format("encrypted blob too short ({}B)", blob.size()));
  if (!key_) throw Error(kNoKey);
  // Keeps the subtraction for n below from wrapping around. A blob of 28 bytes is the shortest
  // accepted and opens to empty text; 12 to 27 bytes fail here.
  if (blob.size() < kNonceSize + kTagSize) throw Error(kOpenFailed);

  Ctx ctx = new_ctx();
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_->data(), nullptr) != 1)
    throw Error("invalid key length");
  auto* in = reinterpret_cast<unsigned char*>(blob.data());
  std::size_t n = blob.size() - kNonceSize - kTagSize;
  std::string plain(n, '\0');
  int len = 0;
  // The tag must be set before the final step, which compares it with the one computed from the
  // data. Until that succeeds the bytes in plain are unverified, so a failure discards them all.
  bool ok = EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, nullptr, in) == 1 &&
            EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, in + kNonceSize,
                              static_cast<int>(n)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), in + kNonceSize + n) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &len) == 1;
  if (!ok) throw Error(kOpenFailed);
  if (auto bad = orv::text::first_utf8_error(plain)) throw Error(orv::text::utf8_error_text(*bad));
  return plain;
}

TokenCipher init_key(const std::filesystem::path& dir, platform::CredentialStore& store) {
  const std::filesystem::path file = dir / kKeyFileName;

  std::error_code ec;
  auto status = std::filesystem::status(file, ec);
  if (!ec && std::filesystem::exists(status)) {
    // Only a regular file, or a link to one, is moved aside. A folder under this name stays put,
    // and the later write has to cope with it.
    bool usable_name = std::filesystem::is_regular_file(status);
    try {
      std::string bytes = read_key_file(file);
      if (auto key = key_from(bytes)) {
        log::debug(kTarget, "crypto: key loaded from file");
        return TokenCipher(*key);
      }
      // Logs the length but not the content, then falls through to the store and, failing that, to
      // a new key.
      log::warn(kTarget, "crypto: key file has wrong length ({}B), regenerating", bytes.size());
    } catch (const std::exception& e) {
      log::warn(kTarget, "crypto: could not read key file: {}", e.what());
    }
    // The file may hold the only copy of the key: keep it rather than write over it.
    if (usable_name) move_aside(file);
  }

  if (auto key = key_from_store(store)) {
    try {
      write_key_file(file, *key);
    } catch (const std::exception&) {
      // The key is still good for this run; the next start tries again.
    }
    log::debug(kTarget, "crypto: key loaded from keyring, written to file");
    return TokenCipher(*key);
  }

  log::info(kTarget, "crypto: generating new encryption key");
  TokenKey key;
  random_bytes(key.data(), key.size());
  try {
    // A failure here is fatal: tokens sealed under a key that was never saved could not be opened
    // after a restart. The file is written before the store for the same reason.
    write_key_file(file, key);
  } catch (const std::exception& e) {
    throw Error(fmt::format("could not persist encryption key to {}: {}", file.string(), e.what()));
  }
  try {
    store.store(kStoreService, kStoreUser, key_text(key));
  } catch (const std::exception&) {
    // The key file alone carries the key.
  }
  return TokenCipher(key);
}

}  // namespace orv::db::crypto
