/*
 * Runs the account commands through the test shell against a local HTTP server that plays the
 * Microsoft, Xbox and Minecraft services. A sign-in is start_auth, which hands out a device code,
 * followed by poll_auth with that code until the answer is "complete" or "error". Tests first tell
 * the services how to behave, then call a command and compare its reply with the stored row and
 * with the tokens the services issued. A failed sign-in step comes back as a successful reply with
 * status "error", while the other commands fail with an error reply.
 */
#include "app/test_shell.hpp"
#include "base/base64.hpp"
#include "base/time.hpp"
#include "db/queries/auth.hpp"
#include "support/log_capture.hpp"
#include "support/microsoft_services.hpp"
#include "support/test_http_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orv::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::MicrosoftServices;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Player ids in the form the profile service uses: 32 lower-case hex digits without dashes. The
// avatar paths contain them in the same form.
const std::string kSteve = "069a79f444e94726a5befca90e38aaf5";
const std::string kAlex = "853c80ef3c3749fdaa49938b674adae6";
const std::string kNotch = "0ebc3e02cf2b4c7a9a3d9a5ac6cb2c43";

class AuthCommands : public ::testing::Test {
 protected:
  // Static, because it runs while the fixture's members are still being initialised. The client id
  // is set after at_origin(), whose result replaces the whole endpoints object.
  static test::TestShell::Options options(const test::TestHttpServer& server, std::string client_id) {
    test::TestShell::Options o;
    o.state.endpoints = core::http::Endpoints{}.at_origin(server.base_url());
    o.state.endpoints.microsoft_client_id = std::move(client_id);
    return o;
  }

  // Checks only that the command itself succeeded. A refused sign-in passes here, since poll_auth
  // reports it inside the body, so callers have to look at "status" too. On failure the result is
  // a null json.
  json call_ok(std::string_view command, json args = json::object()) {
    auto reply = shell_.call(command, std::move(args));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.body;
    return reply.ok ? json::parse(reply.body) : json();
  }
  Reply call(std::string_view command, json args = json::object()) { return shell_.call(command, std::move(args)); }

  json poll(const json& info) { return call_ok("poll_auth", {{"deviceCode", info["deviceCode"]}}); }
  // A whole sign-in of the stand-in's account; the poll's answer.
  json sign_in() { return poll(call_ok("start_auth")); }
  // Signs `account` in; its profile id.
  std::string sign_in(MicrosoftServices::Account account) {
    // Set before the sign-in starts, so that the whole run is for this account. If the run fails,
    // there is no profile id in the answer, and converting it to a string throws and ends the
    // test.
    services_.set_account(std::move(account));
    json answer = sign_in();
    EXPECT_EQ(answer["status"], "complete") << answer.dump();
    return answer["profile"]["id"];
  }

  db::Pool& pool() { return *shell_.state()->db; }
  std::string stored(const std::string& column, const std::string& id) {
    // A connection of its own and plain SQL show the column as it lies in the table;
    // db_get_profile() would return the tokens already opened.
    db::Connection conn(shell_.data_dir() / "orvik.db", {});
    // A placeholder cannot stand for a column name, so the name is joined into the text; callers
    // pass literals. The cast lets a number such as is_active be read as "1".
    db::Statement s(conn.get(), "SELECT CAST(" + column + " AS TEXT) AS v FROM auth_profiles WHERE id = ?");
    s.bind(1, id);
    // A missing row has its own text, so it cannot be confused with an empty column.
    return s.step() ? s.text("v") : "<no row>";
  }
  // "id:active" for every account, oldest first.
  std::string accounts() {
    // Gives the user names with a star after the active one and a space after each. With Alex
    // active, Steve and Alex read "Steve Alex* ".
    std::string out;
    for (const auto& p : call_ok("list_profiles")) out += p["username"].get<std::string>() + (p["isActive"] ? "* " : " ");
    return out;
  }

  // The order matters: the services and the shell's options both take `server_`, so it has to
  // exist first. Destruction runs the other way, so the shell goes while the server is still
  // there.
  test::TestHttpServer server_;
  MicrosoftServices services_{server_};
  test::TestShell shell_{options(server_, MicrosoftServices::kClientId)};
};

TEST_F(AuthCommands, FullSignInStoresOneSealedActiveAccount) {
  // The first poll is answered with "pending", and the second completes the sign-in.
  services_.set_pending_polls(1);
  json info = call_ok("start_auth");
  EXPECT_EQ(info["userCode"], "YZMYLD4K");
  EXPECT_EQ(info["verificationUri"], "https://www.microsoft.com/link");
  EXPECT_EQ(info["expiresIn"], 900);
  EXPECT_EQ(info["interval"], 5);
  EXPECT_THAT(info["message"].get<std::string>(), HasSubstr("enter the code YZMYLD4K"));
  // The services mark what they hand out with "SECRET", which lets tests search the table and the
  // log for anything that leaked.
  EXPECT_THAT(info["deviceCode"].get<std::string>(), StartsWith("SECRET-device-"));

  EXPECT_EQ(call("poll_auth", {{"deviceCode", info["deviceCode"]}}), Reply::value(R"({"status":"pending"})"));

  // The expiry is a day, 86400 seconds, after a moment between these two clock readings. The extra
  // second on either side allows for a time given without its fraction.
  const auto before = std::chrono::system_clock::now();
  json done = poll(info);
  const auto after = std::chrono::system_clock::now();
  ASSERT_EQ(done["status"], "complete") << done.dump();
  json profile = done["profile"];
  EXPECT_EQ(profile["username"], "Steve");
  EXPECT_EQ(profile["mcUuid"], kSteve);
  EXPECT_EQ(profile["avatarUrl"], server_.url("/avatar/" + kSteve + "/128"));
  EXPECT_EQ(profile["isActive"], true);
  auto expires = time::parse_rfc3339(profile["expiresAt"].get<std::string>());
  ASSERT_TRUE(expires);
  EXPECT_GE(*expires, before + 86400s - 1s);
  EXPECT_LE(*expires, after + 86400s + 1s);
  // The list holds exactly one account, and its record equals the one in the poll's answer field
  // by field.
  EXPECT_EQ(call_ok("list_profiles"), json::array({profile}));

  // The table holds sealed tokens only; the readers open them to what the services sent.
  const std::string id = profile["id"];
  EXPECT_EQ(stored("is_active", id), "1");
  EXPECT_THAT(stored("expires_at", id), testing::EndsWith("+00:00"));
  EXPECT_EQ(stored("xuid", id), "2535405290012345");
  // Looks at the raw columns: the prefix shows that the value was sealed, and the missing marker
  // shows that no plain token stands behind the prefix.
  for (const char* column : {"msa_refresh_token", "mc_access_token"}) {
    EXPECT_THAT(stored(column, id), StartsWith("orvikenc:"));
    EXPECT_THAT(stored(column, id), Not(HasSubstr("SECRET")));
  }
  // The same row through the normal reader. The values have to equal the tokens the services
  // issued last, so sealing and opening lose nothing.
  auto row = db::db_get_profile(pool(), id);
  EXPECT_EQ(row->msa_refresh_token, services_.live_refresh_token(kSteve));
  EXPECT_EQ(row->mc_access_token, services_.last_game_token(kSteve));

  // One poll per call: the redeemed code is refused by the platform now.
  EXPECT_EQ(poll(info), json({{"status", "error"}, {"message", "MSA Fehler: invalid_grant"}}));
}

TEST_F(AuthCommands, EveryFailureIsAnErrorResultNamingItsStep) {
  // Of this answer only the XErr number may reach the message; the redirect address stays out.
  const std::string xsts_refused =
      R"({"Identity":"0","XErr":2148916233,"Message":"","Redirect":"https://start.ui.xboxlive.com/AddChildToFamily"})";
  const std::string no_profile =
      R"({"path":"/minecraft/profile","errorType":"NOT_FOUND","error":"NOT_FOUND","errorMessage":"The server has not found anything matching the request URI"})";
  const std::string token_url = server_.url(MicrosoftServices::kTokenPath);
  // `arrange` runs after start_auth, so the code is handed out normally and the failure hits the
  // poll. The cases go along the chain: Microsoft token, Xbox Live, XSTS, game login,
  // entitlements, profile.
  struct Case {
    std::string what;
    std::function<void()> arrange;
    // The step's name comes first, then the reason. A plain error code from the platform is
    // quoted, but one with other characters, such as a line break, is not: the message falls back
    // to the HTTP status.
    std::string message;
  } cases[] = {
      {"expired", [&] { services_.set_poll_error("expired_token"); }, "Device code expired"},
      {"declined", [&] { services_.set_poll_error("authorization_declined"); }, "Authorisierung vom Nutzer abgelehnt"},
      {"other code", [&] { services_.set_poll_error("bad_verification_code"); }, "MSA Fehler: bad_verification_code"},
      {"code that is not one",
       [&] { services_.fail(MicrosoftServices::kTokenPath, 400, R"({"error":"SECRET-x\nmore"})"); },
       "MSA Fehler: HTTP status client error (400 Bad Request) for url (" + token_url + ")"},
      {"platform down", [&] { services_.fail(MicrosoftServices::kTokenPath, 502, ""); },
       "MSA Fehler: HTTP status server error (502 Bad Gateway) for url (" + token_url + ")"},
      {"tokens not json", [&] { services_.fail(MicrosoftServices::kTokenPath, 200, "<html>"); },
       "MSA token parse: error decoding response body"},
      {"no access token", [&] { services_.fail(MicrosoftServices::kTokenPath, 200, R"({"token_type":"Bearer"})"); },
       "MSA token parse: missing field `access_token`"},
      {"xbox live", [&] { services_.fail(MicrosoftServices::kXblPath, 400, ""); },
       "XBL auth: HTTP status client error (400 Bad Request) for url (" + server_.url("/user/authenticate") + ")"},
      {"xbox answer", [&] { services_.fail(MicrosoftServices::kXblPath, 200, R"({"Token":"t","DisplayClaims":{}})"); },
       "XBL auth: missing field `uhs`"},
      {"xsts", [&] { services_.fail(MicrosoftServices::kXstsPath, 401, xsts_refused); },
       "XSTS auth: HTTP status client error (401 Unauthorized) for url (" + server_.url("/xsts/authorize") +
           "): XErr 2148916233"},
      {"game login", [&] { services_.fail(MicrosoftServices::kLoginPath, 503, ""); },
       "MC login: HTTP status server error (503 Service Unavailable) for url (" +
           server_.url("/authentication/login_with_xbox") + ")"},
      {"entitlements",
       [&] { services_.fail(MicrosoftServices::kEntitlementsPath, 400, test::test_data("microsoft/entitlements_mcstore_error_400.json")); },
       "Entitlements: HTTP status client error (400 Bad Request) for url (" + server_.url("/entitlements/mcstore") +
           "): Bad Request"},
      {"not owned", [&] { services_.set_account({.owns_game = false}); }, "Dieses Microsoft-Konto besitzt kein Minecraft"},
      {"no profile", [&] { services_.fail(MicrosoftServices::kProfilePath, 404, no_profile); },
       "MC profile: HTTP status client error (404 Not Found) for url (" + server_.url("/minecraft/profile") +
           "): NOT_FOUND"},
      {"profile id", [&] { services_.fail(MicrosoftServices::kProfilePath, 200, R"({"id":"../../x","name":"Steve"})"); },
       "MC profile: invalid field `id`"},
      {"profile name",
       [&] { services_.fail(MicrosoftServices::kProfilePath, 200, R"({"id":")" + kSteve + R"(","name":"--demo"})"); },
       "MC profile: invalid field `name`"},
  };
  for (const auto& c : cases) {
    json info = call_ok("start_auth");
    c.arrange();
    // Compares the raw body, so the order of the keys counts as well. dump() escapes the quotes
    // and adds the outer ones.
    EXPECT_EQ(call("poll_auth", {{"deviceCode", info["deviceCode"]}}),
              Reply::value(R"({"status":"error","message":)" + json(c.message).dump() + "}"))
        << c.what;
    services_.clear_failures();
    // Clearing the failures is not enough: the "not owned" case changes the account, and without
    // this reset the cases after it would run with an account that lacks the game.
    services_.set_account({});
  }
  // No case left an account behind, including those that failed after tokens had already been
  // received.
  EXPECT_EQ(call_ok("list_profiles"), json::array());
}

TEST_F(AuthCommands, SignInNeedsAClientId) {
  // A second shell on the same server, with an empty client id. start_auth fails as a command,
  // while poll_auth keeps to its rule and reports the problem in a successful reply.
  test::TestShell unconfigured(options(server_, ""));
  EXPECT_EQ(unconfigured.call("start_auth"), Reply::error("Microsoft sign-in is not configured in this build"));
  EXPECT_EQ(unconfigured.call("poll_auth", {{"deviceCode", "x"}}),
            Reply::value(R"({"status":"error","message":"Microsoft sign-in is not configured in this build"})"));
  // Both calls stop before anything is sent. The fixture's own shell has made no request either,
  // so the count has to be zero.
  EXPECT_EQ(server_.requests().size(), 0u);
}

TEST_F(AuthCommands, SigningInAgainUpdatesTheAccountsRow) {
  // Each sign-in makes its account the active one, so after these two the star is on Alex.
  const std::string steve = sign_in({.id = kSteve, .name = "Steve"});
  const std::string alex = sign_in({.id = kAlex, .name = "Alex"});
  EXPECT_EQ(accounts(), "Steve Alex* ");
  const std::string old_refresh = stored("msa_refresh_token", steve);

  // The player id decides which account it is, not the name: a new name with the same id gives the
  // same profile id back. The row also keeps its place, so Steve_2 is still listed before Alex.
  EXPECT_EQ(sign_in({.id = kSteve, .name = "Steve_2", .xuid = ""}), steve);
  EXPECT_EQ(accounts(), "Steve_2* Alex ");
  EXPECT_NE(stored("msa_refresh_token", steve), old_refresh);
  // An empty xuid replaces the stored one; the old value is not kept.
  EXPECT_EQ(stored("xuid", steve), "");
  EXPECT_EQ(db::db_get_profile(pool(), steve)->mc_access_token, services_.last_game_token(kSteve));
  EXPECT_NE(alex, steve);
}

TEST_F(AuthCommands, RefreshRenewsTheAccountItIsGiven) {
  const std::string steve = sign_in({.id = kSteve, .name = "Steve"});
  const std::string alex = sign_in({.id = kAlex, .name = "Alex"});
  // A copy of the whole row, compared again after Steve's refresh and after Alex's failed ones.
  const auto alex_before = *db::db_get_profile(pool(), alex);

  // Steve is expired and not the active account.
  db::Connection(shell_.data_dir() / "orvik.db", {})
      .exec("UPDATE auth_profiles SET expires_at = '2020-01-01T00:00:00+00:00' WHERE id = '" + steve + "'");
  const std::string sealed_before = stored("msa_refresh_token", steve);
  const auto before = std::chrono::system_clock::now();
  // The refresh goes by the given id and not by the active account. It also leaves the active flag
  // alone, so Steve stays inactive.
  json refreshed = call_ok("refresh_auth", {{"profileId", steve}});
  EXPECT_EQ(refreshed["id"], steve);
  EXPECT_EQ(refreshed["username"], "Steve");
  EXPECT_EQ(refreshed["isActive"], false);
  EXPECT_GE(*time::parse_rfc3339(refreshed["expiresAt"].get<std::string>()), before + 86400s - 1s);
  // The reply and the table are checked separately, since a new expiry that was only returned
  // would be lost at the next start.
  EXPECT_GE(*time::parse_rfc3339(stored("expires_at", steve)), before + 86400s - 1s);

  auto row = *db::db_get_profile(pool(), steve);
  EXPECT_EQ(row.msa_refresh_token, services_.live_refresh_token(kSteve));
  EXPECT_EQ(row.mc_access_token, services_.last_game_token(kSteve));
  EXPECT_NE(stored("msa_refresh_token", steve), sealed_before);
  EXPECT_THAT(stored("mc_access_token", steve), StartsWith("orvikenc:"));
  EXPECT_EQ(*db::db_get_profile(pool(), alex), alex_before);
  EXPECT_EQ(accounts(), "Steve Alex* ");

  // The new refresh token was stored: the next refresh can use it.
  EXPECT_TRUE(call("refresh_auth", {{"profileId", steve}}).ok);
  EXPECT_EQ(services_.refresh_grants(), 2);

  // An id without a row gives this text, whichever account is active.
  EXPECT_EQ(call("refresh_auth", {{"profileId", "4b0e4ba2-0000-4000-8000-000000000000"}}),
            Reply::error("No active profile found"));
  // The reply quotes the short error code but not the description that came with it.
  services_.fail(MicrosoftServices::kTokenPath, 400, R"({"error":"invalid_grant","error_description":"AADSTS70000"})");
  EXPECT_EQ(call("refresh_auth", {{"profileId", alex}}),
            Reply::error("Token refresh: HTTP status client error (400 Bad Request) for url (" +
                         server_.url(MicrosoftServices::kTokenPath) + "): invalid_grant"));
  services_.clear_failures();
  // Here the Microsoft token step succeeds and the chain breaks later, at XSTS.
  services_.fail(MicrosoftServices::kXstsPath, 401, R"({"XErr":2148916238})");
  EXPECT_EQ(call("refresh_auth", {{"profileId", alex}}),
            Reply::error("XSTS auth: HTTP status client error (401 Unauthorized) for url (" +
                         server_.url(MicrosoftServices::kXstsPath) + "): XErr 2148916238"));
  // Neither failure changed the row, not even the one that came after new Microsoft tokens had
  // been issued.
  EXPECT_EQ(*db::db_get_profile(pool(), alex), alex_before);
}

TEST_F(AuthCommands, SwitchingAndSigningOut) {
  const std::string steve = sign_in({.id = kSteve, .name = "Steve"});
  const std::string alex = sign_in({.id = kAlex, .name = "Alex"});
  // Three accounts, so that two are left to choose from when the active one signs out.
  const std::string notch = sign_in({.id = kNotch, .name = "Notch"});
  EXPECT_EQ(accounts(), "Steve Alex Notch* ");

  EXPECT_EQ(call("set_active_profile", {{"profileId", alex}}), Reply::value("null"));
  EXPECT_EQ(accounts(), "Steve Alex* Notch ");

  // Signing out the active account passes the flag on: of Steve and Notch, Steve, who is listed
  // first, becomes active. The row is deleted, and the sealed tokens with it.
  EXPECT_EQ(call("logout", {{"profileId", alex}}), Reply::value("null"));
  EXPECT_EQ(accounts(), "Steve* Notch ");
  EXPECT_EQ(stored("id", alex), "<no row>");
  EXPECT_TRUE(call("logout", {{"profileId", steve}}).ok);
  EXPECT_EQ(accounts(), "Notch* ");
  EXPECT_TRUE(call("logout", {{"profileId", notch}}).ok);
  EXPECT_EQ(call_ok("list_profiles"), json::array());
}

TEST_F(AuthCommands, NoTokenOrCodeReachesTheLog) {
  // Capturing starts before the first command, so the log of the whole run is searched. The calls
  // below go through a pending poll, a success, a refresh, a failed refresh and a declined
  // sign-in.
  test::LogCapture log;
  services_.set_pending_polls(1);
  json info = call_ok("start_auth");
  poll(info);
  const std::string id = poll(info)["profile"]["id"];
  call_ok("refresh_auth", {{"profileId", id}});
  services_.fail(MicrosoftServices::kXstsPath, 401, R"({"XErr":2148916233})");
  EXPECT_FALSE(call("refresh_auth", {{"profileId", id}}).ok);
  services_.clear_failures();
  services_.set_poll_error("authorization_declined");
  poll(call_ok("start_auth"));

  // These two lines prove that the capture works; with an empty log the checks for missing secrets
  // would pass without showing anything.
  EXPECT_THAT(log.lines(), testing::Contains(HasSubstr("Signed in as Steve")));
  EXPECT_THAT(log.lines(), testing::Contains(HasSubstr("Refreshed the tokens of profile " + id)));
  // Guards the loop below, which would pass without checking anything if the list were empty.
  ASSERT_GE(services_.secrets().size(), 10u);
  const std::string text = log.all_text();
  for (const auto& secret : services_.secrets()) EXPECT_THAT(text, Not(HasSubstr(secret)));
  // The marker also catches a token that was cut short, which the search for whole values would
  // miss.
  EXPECT_THAT(text, Not(HasSubstr("SECRET")));
}

TEST_F(AuthCommands, PlayerHeads) {
  // Among these are 31 digits, a 'g' in place of a hex digit, and a last one that has the 36
  // characters of a dashed id but lacks a dash and ends in 'x', so a check of the length alone
  // would let it through.
  for (const char* bad : {"", "steve", "069a79f444e94726a5befca90e38aaf", "069a79f444e94726a5befca90e38aaf5/",
                          "../../../../etc/passwd", "069a79f4-44e9-4726-a5be-fca90e38aaf5?size=1",
                          "069a79f444e94726a5befca90e38aag5", "069a79f4-44e94726-a5be-fca90e38aaf5x"}) {
    EXPECT_EQ(call("fetch_skin_head", {{"uuid", bad}}), Reply::error("Invalid player UUID")) << bad;
  }
  // Bad ids are refused before a URL is built from them, so none reaches the server.
  EXPECT_EQ(server_.requests().size(), 0u);

  // Dashes and capitals are accepted but removed before the request: the path below has the plain
  // lower-case form. The size asked for is 64, while a profile's avatar address has 128.
  EXPECT_EQ(call("fetch_skin_head", {{"uuid", "069A79F4-44E9-4726-A5BE-FCA90E38AAF5"}}),
            Reply::value(json("data:image/png;base64," + base64::encode_standard(MicrosoftServices::head_png())).dump()));
  EXPECT_EQ(server_.requests().back().path, "/avatar/" + kSteve + "/64");

  // A successful answer is not enough: this body is no PNG, so it is not passed on as an image.
  server_.on("/avatar/" + kAlex + "/64", test::Reply::text("<html>Not found</html>"));
  EXPECT_EQ(call("fetch_skin_head", {{"uuid", kAlex}}), Reply::error("Player head is not a PNG image"));
  EXPECT_EQ(call("fetch_skin_head", {{"uuid", kNotch}}),
            Reply::error("HTTP status client error (404 Not Found) for url (" + server_.url("/avatar/" + kNotch + "/64") +
                         ")"));
  // Begins with the real picture, so the PNG check would accept it; the 2 MiB added behind it make
  // the size limit the reason for the refusal.
  server_.on("/avatar/" + kAlex + "/64", test::Reply::bytes(MicrosoftServices::head_png() + std::string(2 << 20, 'x')));
  EXPECT_EQ(call("fetch_skin_head", {{"uuid", kAlex}}),
            Reply::error("response body too large for url (" + server_.url("/avatar/" + kAlex + "/64") + ")"));
}

}  // namespace
}  // namespace orv::app
