/*
 * Checks the reading and verifying of minisign signatures against files made by a signer with a
 * key of its own. A signature goes through three steps: read_signature parses the base64 text,
 * check_signature compares the key id and verifies the trusted comment without needing the
 * message, and verify_message or verify_digest ties it to the bytes. The failing cases spoil one
 * part at a time, so each error text can be pinned to its step.
 */
#include "core/update/minisign.hpp"

#include "base/base64.hpp"
#include "base/fs.hpp"
#include "support/error_of.hpp"
#include "support/minisign_key.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace orv::core::update {
namespace {

using test::error_of;

// One line of a signature file replaced.
std::string with_line(const std::string& file, std::size_t index, const std::string& line) {
  // Lines count from 0: in a signature file 1 is the signature and 2 the trusted comment. Text
  // after the last line break is dropped, every line is written back with one, and at() throws
  // when the index is past the end.
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = file.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(file.substr(start, end - start));
  lines.at(index) = line;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

class MinisignTest : public ::testing::Test {
 protected:
  // Declaration order matters: the signer makes its key in dir_, and key_ is read from the signer.
  test::TempDir dir_;
  test::MinisignKey signer_{dir_.path()};
  std::filesystem::path message_ = dir_.write("package", std::string(100000, 'x') + "the package");
  PublicKey key_ = read_public_key(signer_.pubkey_setting());
};

TEST_F(MinisignTest, PrehashedAndLegacySignaturesOfTheToolVerify) {
  const std::string message = fs::read_file(message_);
  for (bool legacy : {false, true}) {
    // read_signature expects the whole signature file wrapped in base64. signature_file returns
    // the plain text, so it is encoded here, while the result of sign goes in as it is.
    Signature sig = read_signature(base64::encode_standard(signer_.signature_file(message_, legacy, "made in a test")));
    EXPECT_EQ(sig.kind, legacy ? SignatureKind::legacy : SignatureKind::prehashed);
    EXPECT_EQ(sig.trusted_comment, "made in a test");
    EXPECT_NO_THROW(check_signature(key_, sig));
    EXPECT_NO_THROW(verify_message(key_, sig, message)) << legacy;
    EXPECT_EQ(error_of([&] { verify_message(key_, sig, message + "!"); }),
              "The update package does not match its signature");
  }
  // A prehashed signature through the digest fed in pieces.
  Signature sig = read_signature(signer_.sign(message_));
  Blake2b512 hash;
  // The message has 100011 bytes, so the pieces are 4096 and 95915 long. Their digest equals that
  // of the whole, which lets a caller hash data as it arrives.
  hash.update(std::string_view(message).substr(0, 4096));
  hash.update(std::string_view(message).substr(4096));
  EXPECT_NO_THROW(verify_digest(key_, sig, hash.finish()));
  // The key id reads as the tool shows it in the key file's comment.
  const std::string key_file = fs::read_file(signer_.public_key_file());
  EXPECT_EQ(key_file.substr(0, key_file.find('\n')), "untrusted comment: minisign public key " + key_id_text(key_.key_id));
  // The id is stored with its lowest byte first. Read from the end the bytes are 02 12 06 95 11 84
  // 90 5F, and the leading zero is not printed, which leaves 15 digits.
  EXPECT_EQ(key_id_text({0x5f, 0x90, 0x84, 0x11, 0x95, 0x06, 0x12, 0x02}), "21206951184905F");
}

TEST_F(MinisignTest, ForeignKeysAndTamperedCommentsAreRefusedBeforeTheMessage) {
  test::TempDir other_dir;
  test::MinisignKey other(other_dir.path());
  // This signature is valid for the message under its own key, so only the key id can give it
  // away.
  Signature foreign = read_signature(other.sign(message_));
  EXPECT_EQ(error_of([&] { check_signature(key_, foreign); }),
            "The update was signed with another key (key id " + key_id_text(foreign.key_id) + "; this build trusts " +
                key_id_text(key_.key_id) + ")");

  const std::string file = signer_.signature_file(message_);
  // The signature line is untouched and the key id still matches, so the failure comes from the
  // comment alone.
  Signature comment = read_signature(base64::encode_standard(with_line(file, 2, "trusted comment: changed")));
  EXPECT_EQ(error_of([&] { check_signature(key_, comment); }), "The update signature's trusted comment does not verify");
  // The global signature covers the signature bytes too: another file's signature with
  // this file's comment fails.
  Signature swapped = read_signature(signer_.sign(dir_.write("other", "other")));
  swapped.trusted_comment = read_signature(base64::encode_standard(file)).trusted_comment;
  swapped.global_signature = read_signature(base64::encode_standard(file)).global_signature;
  EXPECT_EQ(error_of([&] { check_signature(key_, swapped); }), "The update signature's trusted comment does not verify");
}

TEST_F(MinisignTest, UnreadableSignaturesAndKeys) {
  const std::string file = signer_.signature_file(message_);
  // Cuts the second line out of the file: first everything up to the first line break goes, then
  // everything from the next one on.
  auto sig_line = file.substr(file.find('\n') + 1);
  sig_line = sig_line.substr(0, sig_line.find('\n'));
  std::string bytes = *base64::decode_standard(sig_line);
  // The first two bytes name the algorithm. Changing one of them keeps the length right, so the
  // signature gets as far as the algorithm check.
  bytes[0] = 'X';
  const std::string unknown_algorithm = with_line(file, 1, base64::encode_standard(bytes));
  // Padded base64 has a length divisible by four, so dropping one character makes it invalid.
  // "AAAA" is valid base64 but decodes to only three bytes, too few for a signature.
  struct Case {
    std::string base64;
    const char* error;
  } cases[] = {
      {"", "The update has no signature"},
      {"not base64!", "The update signature is not valid base64"},
      {base64::encode_standard(file).substr(1), "The update signature is not valid base64"},
      {base64::encode_standard("untrusted comment: x\n"), "The update signature is not a minisign signature"},
      {base64::encode_standard(with_line(file, 2, "comment: no prefix")), "The update signature is not a minisign signature"},
      {base64::encode_standard(with_line(file, 1, "AAAA")), "The update signature is not a minisign signature"},
      {base64::encode_standard(unknown_algorithm), "The update signature uses an unknown algorithm"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of([&] { read_signature(c.base64); }), c.error) << c.base64;

  const std::string key_file = fs::read_file(signer_.public_key_file());
  // The shortened key file loses its last six characters and with them part of the key. The last
  // entry is the key file as plain text, without the base64 wrapping that read_public_key expects.
  for (const std::string& bad : {std::string(), std::string("RWQ1MgRm"), base64::encode_standard("one line\n"),
                                 base64::encode_standard(key_file.substr(0, key_file.size() - 6) + "\n"),
                                 key_file})
    EXPECT_EQ(error_of([&] { read_public_key(bad); }), "The update key of this build is not a minisign public key")
        << bad;
}

}  // namespace
}  // namespace orv::core::update
