/*
 * Makes a fresh P-256 key and a self-signed X.509 certificate with OpenSSL, then writes both as
 * PEM files. The unique_ptr aliases own the OpenSSL objects, so they are freed when check throws
 * partway. The order of steps matters: the public key is set before the extensions, and signing
 * comes last because it covers everything set before it.
 */
#include "support/test_certificate.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace orv::test {

namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Ext = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

void add_extension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is its own issuer and subject. The context gives the extension code access to
  // it, which the "hash" key identifier needs to read the public key.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  Ext ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  // X509_add_ext stores a copy, so `ext` still owns and frees its own; -1 appends at the end.
  check(ext && X509_add_ext(cert, ext.get(), -1) == 1, "extension");
}

void write_pem(const std::filesystem::path& path, const std::function<int(FILE*)>& write) {
  FILE* f = std::fopen(path.c_str(), "wb");
  check(f != nullptr, "cannot write a PEM file");
  const int ok = write(f);
  // fclose comes first in the condition, so the file is closed even when the write failed, and an
  // error while flushing counts too.
  check(std::fclose(f) == 0 && ok == 1, "cannot write a PEM file");
}

}  // namespace

TestCertificate make_test_certificate(const std::filesystem::path& dir) {
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  check(key != nullptr, "key");
  Cert cert(X509_new());
  check(cert != nullptr, "certificate");
  X509* x = cert.get();
  // Versions count from zero, so 2 means X.509 v3, which extensions require.
  check(X509_set_version(x, 2) == 1, "version");
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
  check(X509_set_pubkey(x, key.get()) == 1, "public key");
  // This name belongs to the certificate and must not be freed here.
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("orvikan test"), -1,
                             -1, 0);
  check(X509_set_issuer_name(x, name) == 1, "issuer");
  add_extension(x, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(x, NID_key_usage, "critical,digitalSignature,keyCertSign");
  add_extension(x, NID_ext_key_usage, "serverAuth");
  // Clients that connect by address match the IP entry, not the common name.
  add_extension(x, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  add_extension(x, NID_subject_key_identifier, "hash");
  // X509_sign returns the signature's size, hence > 0 and not == 1.
  check(X509_sign(x, key.get(), EVP_sha256()) > 0, "signature");

  TestCertificate out{dir / "cert.pem", dir / "key.pem"};
  write_pem(out.cert_file, [&](FILE* f) { return PEM_write_X509(f, x); });
  write_pem(out.key_file,
            [&](FILE* f) { return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
  return out;
}

}  // namespace orv::test
