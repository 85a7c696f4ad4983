// The test host as the browser tests run it: a child process on a fresh data directory,
// spoken to over raw HTTP, so every header is the test's own.

#include "support/desktop_session.hpp"
#include "support/loopback.hpp"
#include "support/temp_dir.hpp"
#include "support/uri_component.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace orv::test {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;

// A status of 0 means that no complete header block arrived, for instance because the connection
// failed.
struct Response {
  int status = 0;
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;

  // Look names up in lower case, as send_request stores them. A missing header and an empty one
  // both give "".
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

// One request on a fresh connection; the body is read by its Content-Length.
Response send_request(int port, const std::string& request) {
  Response response;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  auto address = loopback_address(port);
  // A failed connection returns the empty response instead of throwing, so the caller's check of
  // the status fails with its own message.
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    return response;
  }
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string data;
  // Unset until the blank line after the headers is seen; afterwards the offset of the first body
  // byte.
  std::optional<std::size_t> head_end;
  // The largest value stands for a length not known yet.
  std::size_t want = std::string::npos;
  char buf[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // The five seconds apply to each wait, not to the whole response. On a timeout the loop ends
    // and whatever arrived so far is used.
    if (::poll(&p, 1, 5000) <= 0) break;
    auto n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
    if (!head_end) {
      // The search covers everything received so far, so a blank line split between two reads is
      // still found.
      auto at = data.find("\r\n\r\n");
      if (at == std::string::npos) continue;
      head_end = at + 4;
      std::string head = data.substr(0, at);
      // In "HTTP/1.1 303 See Other" the first space is at 8, so the three characters from 9 give
      // 303.
      response.status = std::stoi(head.substr(head.find(' ') + 1, 3));
      // `line` stands on the line break before a header, which skips the status line. The last
      // header has no break after it, since head was cut before the blank line, and so takes the
      // rest.
      std::size_t line = head.find("\r\n");
      while (line != std::string::npos) {
        auto next = head.find("\r\n", line + 2);
        auto text = head.substr(line + 2, next == std::string::npos ? std::string::npos : next - line - 2);
        auto colon = text.find(':');
        if (colon != std::string::npos) {
          std::string name = text.substr(0, colon);
          for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          response.headers.emplace(name, text.substr(text.find_first_not_of(' ', colon + 1)));
        }
        line = next;
      }
      // An upgrade answers with headers only; so does a response without a length.
      auto length = response.header("content-length");
      // After a 101 the connection stays open, so waiting for more would only run into the
      // timeout.
      if (response.status == 101 || length.empty()) break;
      want = std::stoul(length);
    }
    // Body bytes often come in the same read as the headers, so they count at once. A length of 0
    // ends the loop here without another read.
    if (data.size() - *head_end >= want) break;
  }
  ::close(fd);
  if (head_end) response.body = data.substr(*head_end);
  return response;
}

// Gives each test its own host process, data directory and session. SetUp goes the way a browser
// does: it reads the address from the ready line, trades the token for a cookie and keeps that
// cookie for page_get.
class TestHost : public ::testing::Test {
 protected:
  void SetUp() override {
    // No port is passed, so the host takes a free one and the test learns it from the ready line.
    host_.emplace(ChildProcess::Options{
        .argv = {ORVIKAN_TEST_HOST, "--data-dir", data_.path().string()},
        .env = {{"NO_COLOR", "1"}},
        .unset = {},
    });
    auto line = host_->wait_for_line([](const std::string& l) { return l.rfind("ready ", 0) == 0; }, 30s);
    ASSERT_TRUE(line.has_value()) << host_->error_text();
    // Skips the six characters of "ready ", leaving the JSON.
    ready_ = nlohmann::json::parse(line->substr(6));
    token_ = ready_["token"];
    authority_ = ready_["origin"].get<std::string>().substr(7);
    port_ = std::stoi(authority_.substr(authority_.find(':') + 1));
    auto first = get("/?token=" + token_, "");
    ASSERT_EQ(first.status, 303);
    auto cookie = first.header("set-cookie");
    // Keeps only name=value, the part a browser sends back; the attributes after the first
    // semicolon are for the browser itself.
    session_ = cookie.substr(0, cookie.find(';'));
  }
  // Runs even when an assertion in SetUp failed. A SIGTERM must end the host with status 0, so
  // every test of this fixture also checks an orderly stop.
  void TearDown() override {
    if (!host_) return;
    host_->signal(SIGTERM);
    EXPECT_EQ(host_->wait(10s), 0) << host_->error_text();
  }

  // Each extra header must bring its own line break; the final one here closes the header block.
  Response get(const std::string& path, const std::string& extra_headers) {
    return send_request(port_, "GET " + path + " HTTP/1.1\r\nHost: " + authority_ + "\r\n" + extra_headers + "\r\n");
  }
  Response page_get(const std::string& path) { return get(path, "Cookie: " + session_ + "\r\n"); }
  // Cookie and Origin are left to the caller, because those are what the gate decides on.
  Response upgrade(const std::string& headers) {
    return get("/__bridge",
               "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
                   headers);
  }
  std::string origin() const { return "http://" + authority_; }
  // The slashes of the path are encoded too, so "/d/a b.png" becomes the single segment
  // "%2Fd%2Fa%20b.png".
  static std::string file_path(const stdfs::path& path) { return "/__asset/" + encode_uri_component(path.native()); }

  // Declared before host_, so it is destroyed after it: the process object goes before the
  // directory it works in.
  TempDir data_{"orvikan-host-data"};
  std::optional<ChildProcess> host_;
  nlohmann::json ready_;
  std::string token_, authority_, session_;
  int port_ = 0;
};

TEST_F(TestHost, TradesTheTokenForAStrictSessionCookieAndAddressWithoutIt) {
  EXPECT_EQ(ready_["address"], origin() + "/?token=" + token_);
  EXPECT_EQ(ready_["dataDir"], data_.path().string());
  // SetUp has already used this token once, so a second 303 also shows that an exchange does not
  // use it up.
  auto first = get("/library?token=" + token_, "");
  EXPECT_EQ(first.status, 303);
  EXPECT_EQ(first.header("location"), "/library");
  auto cookie = first.header("set-cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;
  EXPECT_EQ(get("/?token=wrong", "").status, 403);
}

TEST_F(TestHost, ServesTheEmbeddedPageMarkedForItsSocket) {
  for (const char* path : {"/", "/index.html", "/library", "/settings"}) {
    auto page = page_get(path);
    EXPECT_EQ(page.status, 200) << path;
    EXPECT_EQ(page.header("content-type").rfind("text/html", 0), 0u) << path;
    EXPECT_NE(page.body.find(R"(<meta name="orvikan-bridge" content="/__bridge">)"), std::string::npos) << path;
    EXPECT_NE(page.body.find("Content-Security-Policy"), std::string::npos) << path;
  }
  auto page = page_get("/");
  // The script's name goes on after "index-" with a part the test does not know, so it is read
  // from the page, up to the closing quote.
  auto at = page.body.find("/assets/index-");
  ASSERT_NE(at, std::string::npos);
  auto script = page.body.substr(at, page.body.find('"', at) - at);
  auto js = page_get(script);
  EXPECT_EQ(js.status, 200);
  EXPECT_EQ(js.header("content-type").rfind("text/javascript", 0), 0u);
  EXPECT_GT(js.body.size(), 1000u);
}

TEST_F(TestHost, RefusesRequestsWithoutTheSessionOrFromElsewhere) {
  const std::pair<const char*, std::string> cases[] = {
      {"no session", ""},
      {"a foreign Origin", "Cookie: " + session_ + "\r\nOrigin: http://localhost:" + std::to_string(port_) + "\r\n"},
      {"a guessed session", "Cookie: orvikan_session=0000\r\n"},
  };
  for (const auto& [name, headers] : cases) {
    // The paths need not exist: the gate answers before any lookup, so each gives 403 and not 404.
    for (const char* path : {"/", "/assets/x.js", "/__asset/%2Fetc%2Fpasswd"}) {
      auto response = get(path, headers);
      EXPECT_EQ(response.status, 403) << name << ' ' << path;
      EXPECT_EQ(response.body.find("<html"), std::string::npos) << name << ' ' << path;
    }
  }
  // Built by hand because get() fills in the right Host. The session is valid here, so Host alone
  // causes the refusal.
  auto rebound = send_request(port_, "GET / HTTP/1.1\r\nHost: attacker.test:" + std::to_string(port_) + "\r\nCookie: " +
                                     session_ + "\r\n\r\n");
  EXPECT_EQ(rebound.status, 403);
}

TEST_F(TestHost, UpgradesOnlyThePagesSocket) {
  // Each of the three refusals lacks or changes one thing that the accepted upgrade below has.
  EXPECT_EQ(upgrade("Origin: " + origin() + "\r\n").status, 403) << "no session";
  EXPECT_EQ(upgrade("Cookie: " + session_ + "\r\nOrigin: http://evil.test\r\n").status, 403) << "foreign Origin";
  EXPECT_EQ(upgrade("Cookie: " + session_ + "\r\n").status, 403) << "no Origin";
  auto accepted = upgrade("Cookie: " + session_ + "\r\nOrigin: " + origin() + "\r\n");
  EXPECT_EQ(accepted.status, 101);
  // The value is computed from the request's key as the WebSocket standard lays down, so the fixed
  // key in upgrade() makes it a constant.
  EXPECT_EQ(accepted.header("sec-websocket-accept"), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST_F(TestHost, ServesLocalFilesInsideTheDataDirectoryOnly) {
  auto icon = data_.write("instances/a b/icon.png", "PNG bytes");
  TempDir outside{"orvikan-host-outside"};
  auto secret = outside.write("secret.txt", "secret");
  // The link lies inside the directory but its target does not, so a check of the path's text
  // alone would let it through.
  stdfs::create_symlink(secret, data_ / "link.txt");
  stdfs::create_directories(data_ / "instances/x");

  auto inside = page_get(file_path(icon));
  EXPECT_EQ(inside.status, 200);
  EXPECT_EQ(inside.body, "PNG bytes");
  EXPECT_EQ(inside.header("content-type"), "image/png");
  EXPECT_EQ(inside.header("access-control-allow-origin"), origin());

  // With both temporary directories under one parent, this leads through "instances/../../" to the
  // real secret file, so a failure to refuse it would show its contents.
  auto climbing = data_ / "instances" / ".." / ".." / outside.path().filename() / "secret.txt";
  for (const auto& path : {file_path(secret), file_path(data_ / "link.txt"), file_path(climbing),
                           file_path(data_ / "instances/x"), file_path(data_ / "missing.png"),
                           std::string("/__asset/rel.png")}) {
    auto response = page_get(path);
    // A path that climbs out is refused before it is looked at (400), the others as missing.
    EXPECT_TRUE(response.status == 404 || response.status == 400) << path << ' ' << response.status;
    // The word is in the file's contents and in its name, so a reply that repeats the path fails
    // as well.
    EXPECT_EQ(response.body.find("secret"), std::string::npos) << path;
  }
}

TEST_F(TestHost, ControlRoutesTakeTheTokenAsBearer) {
  auto authorized = "Authorization: Bearer " + token_ + "\r\n";
  auto desktop = get("/__control/desktop", authorized);
  EXPECT_EQ(desktop.status, 200);
  // No page has connected, so no desktop operation has been recorded yet.
  EXPECT_EQ(desktop.body, "[]");
  EXPECT_EQ(get("/__control/desktop", "Cookie: " + session_ + "\r\n").status, 403);

  std::string answers = R"([{"paths":["/a"]}])";
  auto post = send_request(port_, "POST /__control/dialogs HTTP/1.1\r\nHost: " + authority_ + "\r\n" + authorized +
                                  "Content-Type: application/json\r\nContent-Length: " +
                                  std::to_string(answers.size()) + "\r\n\r\n" + answers);
  EXPECT_EQ(post.status, 200);
  // No dialog is waiting, so the answer stays queued for the next one.
  EXPECT_EQ(nlohmann::json::parse(post.body), (nlohmann::json{{"queued", 1}, {"open", 0}}));

  std::string bad = R"({"paths":7})";
  auto refused = send_request(port_, "POST /__control/dialogs HTTP/1.1\r\nHost: " + authority_ + "\r\n" + authorized +
                                     "Content-Length: " + std::to_string(bad.size()) + "\r\n\r\n" + bad);
  EXPECT_EQ(refused.status, 400);
  // The host passes on the parser's message unchanged, so rewording it there breaks this line.
  EXPECT_EQ(refused.body, "dialog answer: `paths` must be a list of texts or null");
}

// A plain TEST, since the fixture would start a host with a data directory. Status 2 is the one
// usage() exits with.
TEST(TestHostStart, NeedsADataDirectory) {
  ChildProcess host({.argv = {ORVIKAN_TEST_HOST}, .env = {}, .unset = {}});
  EXPECT_EQ(host.wait(10s), 2);
  EXPECT_NE(host.error_text().find("--data-dir is required"), std::string::npos) << host.error_text();
}

}  // namespace
}  // namespace orv::test
