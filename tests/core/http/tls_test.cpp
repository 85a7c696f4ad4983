// The client checks server certificates: a loopback TLS server with a self-signed
// certificate is refused unless the settings' extra CA file names it; an https-only
// request follows no redirect to http.

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <thread>

#include "core/http/client.hpp"
#include "core/http/error.hpp"
#include "support/temp_dir.hpp"
#include "support/test_http_server.hpp"

namespace orv::core::http {
namespace {

// A throwaway P-256 key and a certificate signed with it. The unique_ptrs free both through
// OpenSSL's own functions, so the object has to outlive the raw pointers handed to a server.
struct SelfSigned {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{EVP_EC_gen("P-256"), &EVP_PKEY_free};
  std::unique_ptr<X509, decltype(&X509_free)> cert{X509_new(), &X509_free};

  SelfSigned() {
    X509* c = cert.get();
    ASN1_INTEGER_set(X509_get_serialNumber(c), 1);
    // Validity runs from a minute ago to an hour ahead, so the certificate is already valid when
    // the handshake happens and a date is not what gets it refused.
    X509_gmtime_adj(X509_getm_notBefore(c), -60);
    X509_gmtime_adj(X509_getm_notAfter(c), 3600);
    X509_set_pubkey(c, key.get());
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                               -1, 0);
    // Issuer equal to subject is what makes the certificate self-signed.
    X509_set_issuer_name(c, name);
    // Signing comes last because the signature covers the fields set above.
    X509_sign(c, key.get(), EVP_sha256());
  }
};

TEST(HttpTls, SelfSignedCertificateIsRefused) {
  SelfSigned id;
  ASSERT_TRUE(id.key && id.cert);
  httplib::SSLServer server(id.cert.get(), id.key.get());
  ASSERT_TRUE(server.is_valid());
  server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
  // Binding before the thread starts makes the port known for the URL; listen_after_bind then
  // blocks, so it needs a thread of its own.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread t([&] { server.listen_after_bind(); });

  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/?k=v";
  ClientSettings s;
  // Short limits keep a stuck handshake from hanging the test.
  s.connect_timeout = std::chrono::seconds(2);
  s.stall_timeout = std::chrono::seconds(2);
  try {
    HttpClient(s).get(url);
    ADD_FAILURE() << "a self-signed certificate was accepted";
  } catch (const HttpError& e) {
    // A failed certificate check counts as a send error, and the query "?k=v" is missing from its
    // text.
    EXPECT_EQ(e.kind(), ErrorKind::send);
    EXPECT_EQ(e.what(), "error sending request for url (https://127.0.0.1:" + std::to_string(port) + "/)");
  }
  // The stop has to precede the join, because the thread ends only when listening does; destroying
  // an unjoined std::thread would terminate the program.
  server.stop();
  t.join();
}

TEST(HttpTls, AnExtraCaFileIsTrustedAndHttpsOnlyRefusesPlainRedirects) {
  test::TempDir dir;
  const auto cert = test::make_test_certificate(dir.path());
  test::TestHttpServer secure(cert);
  test::TestHttpServer plain;
  secure.on("/f", test::Reply::text("over tls"));
  secure.on("/to-plain", test::Reply::redirect(plain.url("/f")));
  secure.on("/to-secure", test::Reply::redirect(secure.url("/f")));
  plain.on("/f", test::Reply::text("in the clear"));

  ClientSettings settings;
  settings.extra_ca_file = cert.cert_file.string();
  HttpClient http(settings);
  EXPECT_EQ(http.get(secure.url("/f")).body, "over tls");
  EXPECT_EQ(http.get(secure.url("/to-plain")).body, "in the clear");  // an ordinary request may

  auto https_only = [](std::string url) {
    auto r = Request::get(std::move(url));
    r.https_only = true;
    return r;
  };
  EXPECT_EQ(http.send(https_only(secure.url("/to-secure"))).body, "over tls");
  // The ordinary request above already reached the plain server, so its log is emptied for the
  // count of zero below to cover only the https-only requests.
  plain.clear_log();
  try {
    http.send(https_only(secure.url("/to-plain")));
    ADD_FAILURE() << "an https-only request followed a redirect to http";
  } catch (const HttpError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::redirect);
  }
  // The rule holds for the first address as well as for redirects, and the refusal comes before
  // anything is sent.
  EXPECT_THROW(http.send(https_only(plain.url("/f"))), HttpError);
  EXPECT_EQ(plain.requests().size(), 0u);
  // Without the extra file the same certificate is not trusted.
  EXPECT_THROW(HttpClient().get(secure.url("/f")), HttpError);
}

}  // namespace
}  // namespace orv::core::http
