/*
 * Runs check_for_update and download_package against a local https server whose certificate the
 * client is told to accept. The server hands out a release description and a package, and a test
 * key signs the package bytes. check_for_update turns the description into an Update or nothing;
 * download_package takes such an Update, checks its signature and stores the package in
 * downloads_. The tests also count requests and leftover files, because a refusal has to come
 * early enough and leave nothing on disk.
 */
#include "core/update/updater.hpp"

#include "base/base64.hpp"
#include "base/fs.hpp"
#include "support/error_of.hpp"
#include "support/minisign_key.hpp"
#include "support/temp_dir.hpp"
#include "support/test_http_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orv::core::update {
namespace {

using nlohmann::json;
using test::error_of;
using test::Reply;

// Bad JSON, a bad status, a refused redirect and an oversized description all end in this one
// text, so callers cannot tell them apart by it.
constexpr const char* invalid_text = "Could not fetch a valid release JSON from the remote";

std::size_t files_in(const std::filesystem::path& dir) {
  // A folder that does not exist counts as 0 files, so the checks for leftovers hold whether or
  // not the download got as far as creating it.
  std::error_code ec;
  std::size_t n = 0;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

// A release server over https with a test certificate, and a key that signs packages.
class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest() {
    // The constructor body runs after all members are built, so the certificate file and the
    // server's address exist by now. The client made by default is replaced with one that accepts
    // the test certificate.
    http::ClientSettings settings;
    settings.extra_ca_file = cert_.cert_file.string();
    http_ = http::HttpClient(settings);
    config_.endpoints = {server_.url("/latest.json")};
    config_.pubkey = signer_.pubkey_setting();
    config_.current_version = "0.0.3";
    // Fixed rather than taken from the machine, so the descriptions match wherever the tests run.
    config_.platform_key = "linux-x86_64";
    server_.on("/pkg.tar.gz", Reply::bytes(package_));
  }

  // A description of `version` with this platform's package at `url`.
  void publish(const std::string& version, const std::string& signature, const std::string& url = "") {
    // An empty `url` stands for the package on the https server; tests pass another one to point
    // to a plain http address.
    json entry = {{"url", url.empty() ? server_.url("/pkg.tar.gz") : url}, {"signature", signature}};
    server_.on("/latest.json", Reply::json(json{{"version", version},
                                                {"notes", "What is new"},
                                                {"pub_date", "2025-06-01T10:00:00Z"},
                                                {"platforms", {{"linux-x86_64", entry}}}}
                                               .dump()));
  }

  Update update_with(const std::string& signature, const std::string& url = "") const {
    // Built by hand, so that download_package can be tested without a check before it. The two
    // empty values are the optional date and body.
    return Update{"0.0.3", "0.1.0", std::nullopt, std::nullopt,
                  {url.empty() ? server_.url("/pkg.tar.gz") : url, signature}};
  }

  std::string sign(const std::string& bytes, bool legacy = false) {
    // The signer works on files, so the bytes are written out first, under a new number for each
    // call.
    return signer_.sign(dir_.write("signed-" + std::to_string(++signed_), bytes), legacy);
  }

  // The order counts: the certificate and the key are made in dir_, and the server needs the
  // certificate.
  test::TempDir dir_;
  test::TestCertificate cert_ = test::make_test_certificate(dir_.path());
  test::TestHttpServer server_{cert_};
  test::MinisignKey signer_{dir_.path()};
  http::HttpClient http_;
  UpdaterConfig config_;
  // 300014 bytes in all, which the size limits and the cut-off download below are measured
  // against.
  std::string package_ = std::string(300000, 'p') + "end of package";
  std::filesystem::path downloads_ = dir_ / "downloads";
  int signed_ = 0;
};

TEST_F(UpdaterTest, TheSameVersionOrAPreReleaseOfItIsNoUpdate) {
  // With 0.0.3 installed, 0.0.3-beta ranks lower and 0.0.3+build.9 equal, since build metadata
  // takes no part in the order.
  for (const char* version : {"0.0.3", "0.0.3-beta", "0.0.3+build.9", "0.0.2", "0.0.1-rc.1"}) {
    publish(version, "c2ln");
    EXPECT_EQ(check_for_update(http_, config_), std::nullopt) << version;
  }
}

TEST_F(UpdaterTest, ANewerReleaseIsOfferedInEitherForm) {
  // The signature text is passed through unread: this one is no minisign signature, yet the
  // release is offered. Checking it is left to download_package.
  publish("0.1.0", "c2ln");
  auto update = check_for_update(http_, config_);
  ASSERT_TRUE(update);
  EXPECT_EQ(update->current_version, "0.0.3");
  EXPECT_EQ(update->version, "0.1.0");
  EXPECT_EQ(update->date, "2025-06-01T10:00:00Z");
  EXPECT_EQ(update->body, "What is new");
  EXPECT_EQ(update->package.url, server_.url("/pkg.tar.gz"));
  EXPECT_EQ(update->package.signature, "c2ln");
  auto request = server_.requests().front();
  EXPECT_EQ(request.path, "/latest.json");

  // The form with the package at the top level, and a pre-release: 0.0.4-rc.1 is newer than 0.0.3
  // because the patch number decides before the pre-release part does.
  server_.on("/latest.json", Reply::json(json{{"version", "0.0.4-rc.1"},
                                              {"url", server_.url("/pkg.tar.gz")},
                                              {"signature", "dG9w"}}
                                             .dump()));
  update = check_for_update(http_, config_);
  ASSERT_TRUE(update);
  EXPECT_EQ(update->version, "0.0.4-rc.1");
  EXPECT_EQ(update->date, std::nullopt);
  EXPECT_EQ(update->body, std::nullopt);
  EXPECT_EQ(update->package.signature, "dG9w");
}

TEST_F(UpdaterTest, UnreadableDescriptionsAndMissingPlatforms) {
  test::TestHttpServer plain;
  // Offers a readable release with a far higher version, so following the redirect to this server
  // would bring an update instead of the error.
  plain.on("/latest.json", Reply::json(R"({"version":"9.0.0","url":"https://x/p","signature":"s"})"));
  struct Case {
    const char* name;
    Reply reply;
  } cases[] = {
      {"not JSON", Reply::json("<html>maintenance</html>")},
      {"no version", Reply::json(R"({"url":"https://x/p"})")},
      {"a 404", Reply::text("gone", 404)},
      {"a 500 with a description", Reply::json(R"({"version":"9.0.0","url":"https://x/p"})", 500)},
      {"a redirect to http", Reply::redirect(plain.url("/latest.json"))},
  };
  // The 500 reply carries a readable description as well, so it is the status that makes it fail.
  for (const auto& c : cases) {
    server_.on("/latest.json", c.reply);
    EXPECT_EQ(error_of([&] { check_for_update(http_, config_); }), invalid_text) << c.name;
  }
  EXPECT_EQ(plain.requests().size(), 0u);

  // A description too large to be one: refused before it is all read.
  config_.max_description_bytes = 1000;
  // The signature alone takes 2000 bytes, twice the limit set above.
  publish("0.1.0", std::string(2000, 's'));
  EXPECT_EQ(error_of([&] { check_for_update(http_, config_); }), invalid_text);
  config_.max_description_bytes = 1 << 20;

  // The description is readable, so the lookup's own message gets through instead of the general
  // text.
  server_.on("/latest.json", Reply::json(json{{"version", "0.1.0"},
                                              {"platforms", {{"windows-x86_64", {{"url", "https://x/w.msi"}}}}}}
                                             .dump()));
  EXPECT_EQ(error_of([&] { check_for_update(http_, config_); }),
            "The release has no package for the platform linux-x86_64");

  // A second endpoint answers when the first does not.
  config_.endpoints = {server_.url("/missing.json"), server_.url("/latest.json")};
  // Nothing is registered at /missing.json, so the first endpoint fails and the description
  // published here is read from the second.
  publish("0.1.0", "c2ln");
  EXPECT_TRUE(check_for_update(http_, config_));
}

TEST_F(UpdaterTest, PlainAddressesAndAMissingKeyAreRefusedBeforeAnyRequest) {
  test::TestHttpServer plain;
  plain.on("/latest.json", Reply::json(R"({"version":"9.0.0","url":"https://x/p","signature":"s"})"));
  plain.on("/pkg.tar.gz", Reply::bytes(package_));

  auto plain_endpoint = config_;
  // The https endpoint comes first and the plain one is refused all the same: one bad address in
  // the list is enough.
  plain_endpoint.endpoints = {server_.url("/latest.json"), plain.url("/latest.json")};
  EXPECT_EQ(error_of([&] { check_for_update(http_, plain_endpoint); }),
            "Update endpoint is not an https address: " + plain.url("/latest.json"));

  // The description itself comes over https; only the package address in it is plain. The check
  // refuses it, so such a release is never offered.
  publish("0.1.0", sign(package_), plain.url("/pkg.tar.gz"));
  EXPECT_EQ(error_of([&] { check_for_update(http_, config_); }),
            "Update package address is not an https address: " + plain.url("/pkg.tar.gz"));
  // download_package checks the address on its own and does not count on a check having run
  // before.
  EXPECT_EQ(error_of([&] { download_package(http_, config_, update_with(sign(package_), plain.url("/pkg.tar.gz")), downloads_); }),
            "Update package address is not an https address: " + plain.url("/pkg.tar.gz"));

  auto unconfigured = config_;
  unconfigured.pubkey.clear();
  EXPECT_EQ(error_of([&] { check_for_update(http_, unconfigured); }), "Self-update is not configured in this build");
  auto no_endpoint = config_;
  no_endpoint.endpoints.clear();
  EXPECT_EQ(error_of([&] { check_for_update(http_, no_endpoint); }), "Self-update is not configured in this build");
  auto bad_key = config_;
  // The key is already read during the check, although only the download verifies a package with
  // it.
  bad_key.pubkey = "c2ln";
  EXPECT_EQ(error_of([&] { check_for_update(http_, bad_key); }),
            "The update key of this build is not a minisign public key");

  EXPECT_EQ(plain.requests().size(), 0u);
  EXPECT_EQ(server_.count("/pkg.tar.gz"), 0u);
}

TEST_F(UpdaterTest, PrehashedAndLegacyPackagesDownloadVerified) {
  for (bool legacy : {false, true}) {
    std::optional<std::uint64_t> announced;
    std::size_t received = 0;
    bool finished = false;
    // The first callback gets the announced length, the second the size of each piece rather than
    // a running total, hence the sum, and the third reports the end.
    DownloadEvents events{[&](std::optional<std::uint64_t> n) { announced = n; },
                          [&](std::size_t n) { received += n; }, [&] { finished = true; }};
    std::filesystem::path path;
    {
      // The inner block ends the package's life before the last check. `path` is kept outside it
      // to see that the file has gone too.
      auto package = download_package(http_, config_, update_with(sign(package_, legacy)), downloads_, events);
      path = package.path();
      EXPECT_EQ(path.parent_path(), downloads_);
      EXPECT_EQ(fs::read_file(path), package_) << legacy;
      EXPECT_EQ(announced, package_.size());
      EXPECT_EQ(received, package_.size());
      EXPECT_TRUE(finished);
    }
    EXPECT_FALSE(std::filesystem::exists(path));  // the package goes with its object
  }
}

TEST_F(UpdaterTest, BadSignaturesRefuseThePackageAndLeaveNothing) {
  test::TempDir other_dir;
  test::MinisignKey other(other_dir.path());
  // The plain text of the signature file is needed here so that its comment can be edited before
  // encoding.
  const std::string good = signer_.signature_file(dir_.write("pkg", package_));
  std::string tampered_comment = good;
  // Both timestamps are 20 characters long, so only the digits change. The signer's default
  // comment has to contain the first one, otherwise replace throws.
  tampered_comment.replace(tampered_comment.find("timestamp:1700000000"), 20, "timestamp:1800000000");
  // The tampered legacy package keeps its length and changes only the first byte, so its size
  // cannot give it away; the other tampered one is a byte longer.
  struct Case {
    const char* name;
    std::string signature;
    std::string served;  // the package the server hands out
    std::string error;
    bool fetched;  // whether the package was requested at all
  } cases[] = {
      {"tampered package", sign(package_), package_ + "!", "The update package does not match its signature", true},
      {"tampered legacy package", sign(package_, true), "x" + package_.substr(1),
       "The update package does not match its signature", true},
      {"wrong key id", other.sign(dir_.write("o", package_)), package_, "The update was signed with another key", false},
      {"bad base64", "%%%" + sign(package_), package_, "The update signature is not valid base64", false},
      {"missing or empty signature", "", package_, "The update has no signature", false},
      {"tampered trusted comment", base64::encode_standard(tampered_comment), package_,
       "The update signature's trusted comment does not verify", false},
  };
  for (const auto& c : cases) {
    server_.on("/pkg.tar.gz", Reply::bytes(c.served));
    // The log is cleared for each case so that the count below covers this download alone.
    server_.clear_log();
    const std::string error = error_of([&] { download_package(http_, config_, update_with(c.signature), downloads_); });
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.name << ": " << error;
    EXPECT_EQ(files_in(downloads_), 0u) << c.name;
    // Whatever the signature text shows by itself, such as a foreign key, bad base64 or a changed
    // comment, is refused before the package is requested. Only a mismatch with the bytes needs
    // the download.
    EXPECT_EQ(server_.count("/pkg.tar.gz"), c.fetched ? 1u : 0u) << c.name;
  }
}

TEST_F(UpdaterTest, FailedOrOversizedDownloadsLeaveNothing) {
  test::TestHttpServer plain;
  plain.on("/pkg.tar.gz", Reply::bytes(package_));
  // The signature fits package_, so no case here can fail because of it; the transfer itself has
  // to be at fault.
  const std::string signature = sign(package_);
  Reply cut = Reply::bytes(package_);
  // The reply breaks off after 1000 of its 300014 bytes.
  cut.cut_after = 1000;
  // `limit` is one byte below the package size in the first case. The others allow 1048576 bytes,
  // well above it, so the limit plays no part there. 204 is a success status but brings no
  // package, so it is refused by name.
  struct Case {
    const char* name;
    Reply reply;
    std::string error;
    std::uint64_t limit;
  } cases[] = {
      {"too long", Reply::bytes(package_), "The update package is larger than " + std::to_string(package_.size() - 1) +
                                                " bytes", package_.size() - 1},
      {"a 404", Reply::text("gone", 404),
       "Update download failed: HTTP status client error (404 Not Found) for url (" + server_.url("/pkg.tar.gz") + ")",
       1 << 20},
      {"a 204", Reply::status_only(204), "Update download failed: unexpected status 204", 1 << 20},
      {"cut short", cut, "Update download failed: ", 1 << 20},
      {"a redirect to http", Reply::redirect(plain.url("/pkg.tar.gz")), "Update download failed: error following redirect",
       1 << 20},
  };
  for (const auto& c : cases) {
    config_.max_package_bytes = c.limit;
    server_.on("/pkg.tar.gz", c.reply);
    const std::string error = error_of([&] { download_package(http_, config_, update_with(signature), downloads_); });
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.name << ": " << error;
    EXPECT_EQ(files_in(downloads_), 0u) << c.name;
  }
  // The redirect was refused without contacting the plain server, which would have handed out the
  // right package.
  EXPECT_EQ(plain.requests().size(), 0u);
}

}  // namespace
}  // namespace orv::core::update
