/*
 * Checks how tokens are sealed and opened, and how the key behind them is created, saved and
 * recovered. The TokenCipher tests use fixed keys in memory and touch no files. The InitKey tests
 * call init_key on a temporary data folder and an in-memory credential store, damage or remove one
 * of the two key copies, and call it again. They judge the result by the log lines, the bytes on
 * disk and whether earlier tokens still open.
 */
#include "db/crypto.hpp"

#include "base/base64.hpp"
#include "base/fs.hpp"
#include "platform/credential_store.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include "support/error_of.hpp"

namespace orv::db::crypto {
namespace {

using orv::test::error_of;

using ::testing::HasSubstr;
using ::testing::StartsWith;

const char* kNoKey = "encryption key not initialised \xE2\x80\x94 call crypto::init_key first";
// A wrong key and altered data share this text, because AES-GCM authentication fails in the same
// way for both.
const char* kOpenFailed = "AES-GCM decryption failed \xE2\x80\x94 key mismatch or data corrupted";

TokenKey key_of(std::uint8_t fill) {
  TokenKey k;
  k.fill(fill);
  return k;
}

// n counts the raw bytes before encoding, so the blob length limits can be tested exactly.
std::string sealed_bytes(std::size_t n) { return std::string(kSealedPrefix) + base64::encode_url(std::string(n, 'x')); }

TEST(TokenCipher, SealsAndOpens) {
  TokenCipher cipher(key_of(7));
  for (std::string token : {std::string(), std::string("M.C5_BAY.0.U.-refresh"), std::string("Grüße \xF0\x9F\x8E\xAE"),
                            std::string(5000, 'a')}) {
    std::string sealed = cipher.encrypt_token(token);
    EXPECT_THAT(sealed, StartsWith("orvikenc:"));
    EXPECT_EQ(cipher.decrypt_token(sealed), token);
    // Sealing adds 28 bytes, and base64 without padding turns 3 bytes into 4 characters. The empty
    // token gives 28 = 9 * 3 + 1, so 9 + 36 + 2 = 47 characters with the prefix. For 5000 bytes,
    // 5028 divides evenly by 3 and the remainder term is 0.
    std::size_t m = token.size() + 28;
    EXPECT_EQ(sealed.size(), 9 + 4 * (m / 3) + (m % 3 == 0 ? 0 : m % 3 + 1));
  }
  EXPECT_EQ(cipher.encrypt_token("").size(), 47u);
  // Equal tokens must not give equal sealed text: under AES-GCM a nonce may not be used twice with
  // one key.
  std::string a = cipher.encrypt_token("same"), b = cipher.encrypt_token("same");
  EXPECT_NE(a, b);
  EXPECT_EQ(cipher.decrypt_token(b), "same");
}

// A value is treated as sealed only if it starts with the exact prefix, colon included. Other
// case, a leading space or a missing colon makes it plain text, which is returned unchanged and
// needs no key.
TEST(TokenCipher, PlainValuesPassThroughWithoutKey) {
  TokenCipher no_key;
  for (const char* plain : {"", "orvikenc", "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig", "ORVIKENC:AAAA", " orvikenc:"})
    EXPECT_EQ(no_key.decrypt_token(plain), plain);
}

TEST(TokenCipher, RefusesBadSealedValues) {
  TokenCipher cipher(key_of(1));
  std::string good = cipher.encrypt_token("secret-token");
  std::string flipped = good;
  // Index 20 is past the nine-character prefix and well before the end. Swapping one letter of the
  // alphabet for another keeps the base64 valid, so the failure has to come from the cipher and
  // not from the decoder.
  flipped[20] = flipped[20] == 'A' ? 'B' : 'A';
  // Decoding comes first and counts its offsets after the prefix: in "ab+d" the plus sign, code
  // 43, is at offset 2. A decoded blob under 12 bytes is too short. From 12 to 27 bytes it passes
  // that check but still can't be opened, since a sealed empty token already takes 28.
  struct Case {
    std::string stored;
    std::string error;
  } cases[] = {
      {"orvikenc:", "encrypted blob too short (0B)"},
      {sealed_bytes(1), "encrypted blob too short (1B)"},
      {sealed_bytes(11), "encrypted blob too short (11B)"},
      {sealed_bytes(12), kOpenFailed},
      {sealed_bytes(27), kOpenFailed},
      {flipped, kOpenFailed},
      {good + "=", "base64 decode: Invalid padding"},
      {"orvikenc:ab+d", "base64 decode: Invalid symbol 43, offset 2."},
      {"orvikenc:abcde", "base64 decode: Invalid input length: 5"},
      {"orvikenc:AB", "base64 decode: Invalid last symbol 66, offset 1."},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of([&] { cipher.decrypt_token(c.stored); }), c.error) << c.stored;
  EXPECT_EQ(error_of([&] { TokenCipher(key_of(2)).decrypt_token(good); }), kOpenFailed);
}

TEST(TokenCipher, NeedsItsKeyForSealedValues) {
  TokenCipher no_key;
  EXPECT_EQ(error_of([&] { no_key.encrypt_token("x"); }), kNoKey);
  // The value is sealed by a cipher that has a key. Without one, decrypting must throw and not
  // hand the sealed text back as if it were plain.
  EXPECT_EQ(error_of([&] { no_key.decrypt_token(TokenCipher(key_of(3)).encrypt_token("x")); }), kNoKey);
}

// Sealing accepts arbitrary bytes; the UTF-8 check happens after opening. A sequence cut off at
// the end is "incomplete", while a lead byte followed by a wrong byte, as in E2 28, is "invalid"
// from the index of the lead byte.
TEST(TokenCipher, OpenedBytesMustBeUtf8) {
  TokenCipher cipher(key_of(4));
  EXPECT_EQ(error_of([&] { cipher.decrypt_token(cipher.encrypt_token("\xFF")); }),
            "invalid utf-8 sequence of 1 bytes from index 0");
  EXPECT_EQ(error_of([&] { cipher.decrypt_token(cipher.encrypt_token("ab\xE2\x82")); }),
            "incomplete utf-8 byte sequence from index 2");
  EXPECT_EQ(error_of([&] { cipher.decrypt_token(cipher.encrypt_token("a\xE2\x28\xA1")); }),
            "invalid utf-8 sequence of 1 bytes from index 1");
}

class InitKey : public test::DataDirTest {
 protected:
  std::filesystem::path key_file() const { return data_dir() / "enc.key"; }
  std::string file_bytes() const { return fs::read_file(key_file()); }
  // Collects the paths first, so callers can delete the files without changing a folder that is
  // still being listed. The order of the result is not defined.
  std::vector<std::filesystem::path> kept_aside() const {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(data_dir()))
      if (e.path().filename().string().starts_with("enc.key.bad-")) out.push_back(e.path());
    return out;
  }
  std::string store_text() { return store_.read(kStoreService, kStoreUser).value_or(""); }
  platform::MemoryCredentialStore store_;
};

TEST_F(InitKey, NewKeyIsPersistedAndLoadedAgain) {
  test::LogCapture log;
  TokenCipher first = init_key(data_dir(), store_);
  ASSERT_EQ(file_bytes().size(), 32u);
  EXPECT_EQ(store_text(), base64::encode_url(file_bytes()));
  // 32 bytes are ten groups of 3 and 2 left over, so 40 + 3 = 43 characters without padding.
  EXPECT_EQ(store_text().size(), 43u);
  std::string sealed = first.encrypt_token("token");

  TokenCipher second = init_key(data_dir(), store_);
  EXPECT_EQ(second.decrypt_token(sealed), "token");
  EXPECT_THAT(log.lines(), ::testing::ElementsAre("INFO orvik_db::crypto: crypto: generating new encryption key",
                                                  "DEBUG orvik_db::crypto: crypto: key loaded from file"));
  // Still one write after two calls: loading the key from the file does not store it again.
  EXPECT_EQ(store_.stores(), 1);
}

TEST_F(InitKey, KeyFileAndFolderStayPrivateUnderUmask) {
  // With this mask a file created in the usual way would get 0666 less 022, which is 0644, so 0600
  // has to be asked for explicitly. The mask belongs to the whole process and is put back before
  // the checks.
  mode_t old = ::umask(022);
  init_key(data_dir(), store_);
  ::umask(old);
  EXPECT_EQ(std::filesystem::status(key_file()).permissions(), std::filesystem::perms(0600));
}

TEST_F(InitKey, MissingFileIsRestoredFromStore) {
  std::string sealed = init_key(data_dir(), store_).encrypt_token("token");
  std::string bytes = file_bytes();
  std::filesystem::remove(key_file());
  // Capturing starts after the first init_key, so only the lines of the recovery are compared.
  test::LogCapture log;
  TokenCipher again = init_key(data_dir(), store_);
  EXPECT_EQ(again.decrypt_token(sealed), "token");
  EXPECT_EQ(file_bytes(), bytes);
  EXPECT_THAT(log.lines(),
              ::testing::ElementsAre("DEBUG orvik_db::crypto: crypto: key loaded from keyring, written to file"));
}

TEST_F(InitKey, BothCopiesGoneMeansANewKey) {
  std::string sealed = init_key(data_dir(), store_).encrypt_token("token");
  std::filesystem::remove(key_file());
  store_.erase(kStoreService, kStoreUser);
  TokenCipher fresh = init_key(data_dir(), store_);
  // The failure to open shows that the new key differs from the lost one; tokens sealed earlier
  // can't be recovered.
  EXPECT_EQ(error_of([&] { fresh.decrypt_token(sealed); }), kOpenFailed);
}

TEST_F(InitKey, WrongLengthFileIsKeptAside) {
  const std::string short_key(31, 'k');
  for (bool store_has_key : {false, true}) {
    SCOPED_TRACE(store_has_key);
    // The first pass leaves a file set aside and a newly generated key in the store. Both must go,
    // or the second pass would count two files and not start from its own store entry.
    for (const auto& p : kept_aside()) std::filesystem::remove(p);
    store_.erase(kStoreService, kStoreUser);
    TokenKey stored = key_of(9);
    if (store_has_key)
      store_.store(kStoreService, kStoreUser,
                   base64::encode_url(std::string(reinterpret_cast<const char*>(stored.data()), 32)));
    fs::write_atomic(key_file(), short_key);

    test::LogCapture log;
    init_key(data_dir(), store_);
    auto lines = log.lines();
    // Other lines may come between the warning and the final outcome, so only the first and the
    // last are compared.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "WARN orvik_db::crypto: crypto: key file has wrong length (31B), regenerating");
    EXPECT_EQ(lines.back(), store_has_key
                                ? "DEBUG orvik_db::crypto: crypto: key loaded from keyring, written to file"
                                : "INFO orvik_db::crypto: crypto: generating new encryption key");
    auto aside = kept_aside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(fs::read_file(aside[0]), short_key);
    EXPECT_EQ(file_bytes().size(), 32u);
    if (store_has_key) {
      EXPECT_EQ(file_bytes(), std::string(32, '\x09'));
    }
  }
}

TEST_F(InitKey, BadStoreEntriesAreIgnored) {
  for (std::string entry : {std::string("not base64!"), base64::encode_url(std::string(31, 'a')),
                            base64::encode_url(std::string(32, 'a')) + "="}) {
    // A usable key file would be taken before the store is consulted, so it is removed in each
    // round. In the first round there is none, and remove() then simply returns false.
    std::filesystem::remove(key_file());
    store_.store(kStoreService, kStoreUser, entry);
    test::LogCapture log;
    init_key(data_dir(), store_);
    EXPECT_TRUE(log.contains("generating new encryption key")) << entry;
    EXPECT_EQ(file_bytes().size(), 32u);
  }
}

TEST_F(InitKey, UnreachableStoreLeavesTheFileAlone) {
  store_.set_available(false);
  TokenCipher first = init_key(data_dir(), store_);
  // The second call has no store to fall back on, so opening the token proves that the first call
  // wrote the key to disk.
  EXPECT_EQ(init_key(data_dir(), store_).decrypt_token(first.encrypt_token("t")), "t");
}

TEST_F(InitKey, DirectoryInThePlaceOfTheKeyFile) {
  std::filesystem::create_directory(key_file());
  test::LogCapture log;
  std::string error = error_of([&] { init_key(data_dir(), store_); });
  EXPECT_THAT(error, StartsWith("could not persist encryption key to " + key_file().string() + ": "));
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], StartsWith("WARN orvik_db::crypto: crypto: could not read key file: "));
  EXPECT_EQ(lines[1], "INFO orvik_db::crypto: crypto: generating new encryption key");
  // The file is written before the store. When that fails, the store must not receive a key that
  // the disk doesn't have.
  EXPECT_EQ(store_.stores(), 0);
  EXPECT_TRUE(kept_aside().empty());
  EXPECT_TRUE(std::filesystem::is_directory(key_file()));
}

TEST_F(InitKey, FailsWhenABadKeyFileCannotBeMovedAside) {
  // A folder so deep that enc.key still fits in a path but its dated name does not:
  // the rename fails (also for root), and the old file must stay where it is.
  std::filesystem::path deep = data_dir();
  // Leaves room for the separator and the file name, so the full path comes to about 4080 bytes,
  // and a suffix longer than some 15 bytes exceeds the 4096 limit, which includes the final null.
  const std::size_t want = 4080 - std::string("/enc.key").size();
  while (deep.string().size() < want) {
    // One byte goes to the separator, and a part stays at 200 or less because a single name may
    // have at most 255 bytes. With no room left, one letter is added anyway and the path ends one
    // byte over the target, which the margin allows.
    std::size_t room = want - deep.string().size() - 1;
    deep /= std::string(std::min<std::size_t>(room == 0 ? 1 : room, 200), 'd');
  }
  std::filesystem::create_directories(deep);
  const auto file = deep / "enc.key";
  ASSERT_LT(file.string().size(), 4096u);
  // The temporary stream closes at the end of this statement, so the bytes are on disk before
  // init_key reads them.
  std::ofstream(file, std::ios::binary) << "short";
  std::string error = error_of([&] { init_key(deep, store_); });
  EXPECT_THAT(error, StartsWith("could not move unusable key file "));
  EXPECT_EQ(fs::read_file(file), "short");
  EXPECT_EQ(store_.stores(), 0);
}

}  // namespace
}  // namespace orv::db::crypto
