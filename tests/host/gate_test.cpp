/*
 * Feeds hand-built requests to judge against one fixed Gate and compares the verdict, with no
 * server or socket in between. The table test checks both the verdict and whether a reason came
 * with it. Two smaller tests pin the cookie and origin texts a Gate derives from its fields, and
 * the fact that make_gate draws new secrets on each call.
 */
#include "host/gate.hpp"

#include <gtest/gtest.h>

namespace orv::test_host {
namespace {

const Gate gate{"127.0.0.1:4000", "t0ken", "s3ssion"};
constexpr std::string_view own_origin = "http://127.0.0.1:4000";

// The name is printed when an expectation fails, so it has to tell the row apart from its
// neighbours.
struct Case {
  const char* name;
  Request request;
  Verdict verdict;
};

// Right host and chosen cookies, the other fields left at their defaults, so the verdict hangs on
// the cookies.
Request page(std::string_view cookies) { return Request{.host = gate.authority, .cookies = cookies}; }

TEST(Gate, JudgesEveryRequestByHostOriginAndSession) {
  // A named string, because page takes only a view and the rows are judged after the table is
  // built.
  const std::string with_session = "orvikan_session=s3ssion";
  const Case cases[] = {
      {"the session cookie", page(with_session), Verdict::admit},
      {"the session among other cookies", page("a=1; orvikan_session=s3ssion ;b=2"), Verdict::admit},
      {"no cookie", page(""), Verdict::refuse},
      {"another session", page("orvikan_session=other"), Verdict::refuse},
      {"a session's prefix", page("orvikan_session=s3ss"), Verdict::refuse},
      {"a cookie of another name", page("session=s3ssion"), Verdict::refuse},
      {"the token in the first address", {.host = gate.authority, .token = "t0ken"}, Verdict::exchange},
      {"a wrong token", {.host = gate.authority, .token = "t0ke"}, Verdict::refuse},
      {"an empty token", {.host = gate.authority, .token = ""}, Verdict::refuse},
      {"the token under another name for the host",
       {.host = "localhost:4000", .token = "t0ken"},
       Verdict::refuse},
      {"another Host", {.host = "attacker.example:4000", .cookies = with_session}, Verdict::refuse},
      {"another port in Host", {.host = "127.0.0.1:4001", .cookies = with_session}, Verdict::refuse},
      {"no Host", {.host = "", .cookies = with_session}, Verdict::refuse},
      {"the own Origin", {.host = gate.authority, .origin = own_origin, .cookies = with_session}, Verdict::admit},
      {"a foreign Origin",
       {.host = gate.authority, .origin = "http://localhost:4000", .cookies = with_session},
       Verdict::refuse},
      {"an opaque Origin", {.host = gate.authority, .origin = "null", .cookies = with_session}, Verdict::refuse},
      {"the token from a foreign Origin",
       {.host = gate.authority, .origin = "http://evil.test", .token = "t0ken"},
       Verdict::refuse},
      {"an upgrade of the page",
       {.host = gate.authority, .origin = own_origin, .cookies = with_session, .upgrade = true},
       Verdict::admit},
      {"an upgrade without Origin", {.host = gate.authority, .cookies = with_session, .upgrade = true},
       Verdict::refuse},
      {"an upgrade without session", {.host = gate.authority, .origin = own_origin, .upgrade = true},
       Verdict::refuse},
      {"an upgrade with the token instead of the session",
       {.host = gate.authority, .origin = own_origin, .token = "t0ken", .upgrade = true},
       Verdict::refuse},
      {"the test's control call",
       {.host = gate.authority, .authorization = "Bearer t0ken", .control = true},
       Verdict::admit},
      {"a control call with a wrong token",
       {.host = gate.authority, .authorization = "Bearer t0ke", .control = true},
       Verdict::refuse},
      {"a control call with the page's session",
       {.host = gate.authority, .cookies = with_session, .control = true},
       Verdict::refuse},
      {"a control call from a page",
       {.host = gate.authority, .origin = own_origin, .authorization = "Bearer t0ken", .control = true},
       Verdict::refuse},
  };
  for (const auto& c : cases) {
    auto decision = judge(gate, c.request);
    EXPECT_EQ(decision.verdict, c.verdict) << c.name;
    // A reason belongs to a refusal alone: admit and exchange must leave it empty, and a refusal
    // without one fails here too.
    EXPECT_EQ(decision.reason.empty(), c.verdict != Verdict::refuse) << c.name;
  }
}

TEST(Gate, TheSessionCookieIsHttpOnlyAndStrict) {
  // Compared as a whole text, so a dropped or reordered attribute fails as well as a wrong value.
  EXPECT_EQ(gate.cookie(), "orvikan_session=s3ssion; Path=/; HttpOnly; SameSite=Strict");
  EXPECT_EQ(gate.origin(), own_origin);
}

TEST(Gate, EachRunHasFreshSecrets) {
  // Both gates get the same authority, so differences between them can come only from the secrets.
  auto a = make_gate("127.0.0.1:1");
  auto b = make_gate("127.0.0.1:1");
  EXPECT_EQ(a.token.size(), 48u);
  EXPECT_NE(a.token, b.token);
  EXPECT_NE(a.session, b.session);
  // Within one gate the two secrets differ too: the token travels in an address, and knowing it
  // must not give the session.
  EXPECT_NE(a.token, a.session);
}

}  // namespace
}  // namespace orv::test_host
