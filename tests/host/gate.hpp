#pragma once
// Who the test host lets in. A browser presents the run's token once, in the query of
// its first address, and gets a session cookie for it (HttpOnly, SameSite=Strict) in
// exchange; every later request and WebSocket upgrade must carry that cookie. Every
// request must name the host's own address in Host, and a request that carries an
// Origin (an upgrade always must) must come from the host's own origin. The control
// routes, for the test itself, take the token as a bearer header and no Origin at all.

#include <optional>
#include <string>
#include <string_view>

namespace orv::test_host {

inline constexpr std::string_view session_cookie = "orvikan_session";

struct Gate {
  std::string authority;  // "127.0.0.1:PORT", what Host must say
  std::string token;      // presented once by the browser, and by the test's own requests
  std::string session;    // the cookie's value

  std::string origin() const { return "http://" + authority; }
  // The Set-Cookie value of the exchange.
  std::string cookie() const;
};

// A gate on `authority` with a fresh random token and session value.
Gate make_gate(std::string authority);

struct Request {
  std::string_view host;                  // the Host header
  std::optional<std::string_view> origin; // the Origin header, when sent
  std::string_view cookies;               // the Cookie header
  std::optional<std::string_view> token;  // the query's "token" parameter
  std::string_view authorization;         // the Authorization header
  bool upgrade = false;                   // a WebSocket handshake
  bool control = false;                   // a control route
};

enum class Verdict {
  admit,
  exchange,  // the token is right: set the cookie and send the browser on without it
  refuse,
};

struct Decision {
  Verdict verdict;
  std::string reason;  // why it was refused
};

Decision judge(const Gate& gate, const Request& request);

// The value of the cookie `name` in a Cookie header, if it is there.
std::optional<std::string_view> cookie_value(std::string_view header, std::string_view name);

}  // namespace orv::test_host
