/*
 * Makes the random values of a run and decides from a request's headers whether it is let in.
 * judge() checks Host first, then splits: control routes need the bearer token, other requests
 * pass the Origin check and then need the token or the session cookie. It only returns a verdict;
 * setting the cookie is left to its caller.
 */
#include "host/gate.hpp"

#include "base/text.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace orv::test_host {

namespace {

std::string random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  // Throwing here keeps a gate from being made with the zero bytes that `raw` starts with.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(raw.size())) != 1)
    throw std::runtime_error("no random bytes for the host's token");
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  // The unsigned type keeps c >> 4 within 0 to 15; byte 0xA3 becomes "a3", so 24 bytes give 48
  // characters.
  for (unsigned char c : raw) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Compared in constant time, so the token cannot be guessed byte by byte.
bool same_secret(std::string_view given, std::string_view secret) {
  // The sizes must match before the comparison, which reads secret.size() bytes from both; an
  // empty secret matches nothing.
  return !secret.empty() && given.size() == secret.size() && CRYPTO_memcmp(given.data(), secret.data(), secret.size()) == 0;
}

Decision refuse(std::string reason) { return {Verdict::refuse, std::move(reason)}; }

}  // namespace

std::string Gate::cookie() const {
  return std::string(session_cookie) + "=" + session + "; Path=/; HttpOnly; SameSite=Strict";
}

Gate make_gate(std::string authority) { return Gate{std::move(authority), random_hex(24), random_hex(24)}; }

// The first cookie of that name wins. In "a=1; b=x=y", looking for b skips a=1 and gives "x=y",
// since only the first '=' splits a pair; a piece without '=' is passed over.
std::optional<std::string_view> cookie_value(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    auto end = header.find(';');
    auto pair = orv::text::trim(header.substr(0, end));
    header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 1);
    auto eq = pair.find('=');
    if (eq != std::string_view::npos && orv::text::trim(pair.substr(0, eq)) == name) return orv::text::trim(pair.substr(eq + 1));
  }
  return std::nullopt;
}

Decision judge(const Gate& gate, const Request& request) {
  // A name that resolves to loopback by a rebinding trick still says its own name here.
  if (request.host != gate.authority) return refuse("wrong Host");
  if (request.control) {
    if (request.origin) return refuse("a page may not use the control routes");
    constexpr std::string_view bearer = "Bearer ";
    // The prefix test must come first: substr(bearer.size()) throws on a shorter header.
    if (request.authorization.substr(0, bearer.size()) != bearer ||
        !same_secret(request.authorization.substr(bearer.size()), gate.token))
      return refuse("no token");
    return {Verdict::admit, {}};
  }
  // A missing Origin is accepted on a plain request but not on an upgrade; one that is sent must
  // match in both cases.
  if (request.origin ? *request.origin != gate.origin() : request.upgrade) return refuse("foreign Origin");
  // A wrong token is refused even beside a good cookie, while an upgrade's token is ignored and
  // only its cookie counts.
  if (request.token && !request.upgrade) {
    if (same_secret(*request.token, gate.token)) return {Verdict::exchange, {}};
    return refuse("wrong token");
  }
  auto session = cookie_value(request.cookies, session_cookie);
  if (!session || !same_secret(*session, gate.session)) return refuse("no session");
  return {Verdict::admit, {}};
}

}  // namespace orv::test_host
