#pragma once
// A certificate for loopback https in tests: self-signed, for 127.0.0.1 and localhost,
// valid from an hour ago for a day. Its certificate file doubles as the CA file that the
// client under test trusts (ClientSettings::extra_ca_file).

#include <filesystem>

namespace orv::test {

struct TestCertificate {
  std::filesystem::path cert_file;  // PEM
  std::filesystem::path key_file;   // PEM, unencrypted
};

// Makes a new key and certificate in `dir` ("cert.pem", "key.pem"). Throws on failure.
TestCertificate make_test_certificate(const std::filesystem::path& dir);

}  // namespace orv::test
