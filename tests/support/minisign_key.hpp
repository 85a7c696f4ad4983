#pragma once
// A minisign key pair made for a test with the minisign tool, and signatures by it, in
// the forms the updater reads: base64 of the whole public key file and of the whole
// signature file.

#include <filesystem>
#include <string>

namespace orv::test {

class MinisignKey {
 public:
  // A new key pair, without a password, in `dir` (which must exist).
  explicit MinisignKey(std::filesystem::path dir);

  // Base64 of the public key file: the updater's `pubkey` setting.
  std::string pubkey_setting() const;
  const std::filesystem::path& public_key_file() const { return public_; }

  // The signature file's text for `file`: prehashed, or legacy when asked.
  std::string signature_file(const std::filesystem::path& file, bool legacy = false,
                             const std::string& trusted_comment = "timestamp:1700000000\tfile:package") const;
  // The same as base64: a release description's `signature`.
  std::string sign(const std::filesystem::path& file, bool legacy = false) const;

 private:
  std::filesystem::path dir_;
  std::filesystem::path public_;
  std::filesystem::path secret_;
};

}  // namespace orv::test
