#pragma once
// Loopback stand-ins of the services a Microsoft sign-in talks to: the identity platform
// (device code and token grants), Xbox Live, XSTS, the Minecraft services (login,
// entitlements, profile) and the player-head service, all on one TestHttpServer. Point
// the endpoints at it with Endpoints::at_origin(server.base_url()) and set
// microsoft_client_id to kClientId.
//
// Answers have the shapes of the services' documented examples (tests/data/microsoft).
// Every token and code handed out is new, starts with "SECRET-", and belongs to one
// account; each service checks that it got a live token of the step before and answers
// 401 otherwise. A refresh token is good for one refresh: refreshing hands out a new one
// and retires the old, as the identity platform does.

#include "support/test_http_server.hpp"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orv::test {

class MicrosoftServices {
 public:
  static constexpr const char* kClientId = "0a1b2c3d-0000-4000-8000-00000000cafe";

  // Paths of the stand-ins, as the real services' addresses carry them.
  static constexpr const char* kDeviceCodePath = "/consumers/oauth2/v2.0/devicecode";
  static constexpr const char* kTokenPath = "/consumers/oauth2/v2.0/token";
  static constexpr const char* kXblPath = "/user/authenticate";
  static constexpr const char* kXstsPath = "/xsts/authorize";
  static constexpr const char* kLoginPath = "/authentication/login_with_xbox";
  static constexpr const char* kEntitlementsPath = "/entitlements/mcstore";
  static constexpr const char* kProfilePath = "/minecraft/profile";

  struct Account {
    std::string id = "069a79f444e94726a5befca90e38aaf5";  // the game profile's id
    std::string name = "Steve";
    std::string xuid = "2535405290012345";  // empty: XSTS sends no "xid"
    bool owns_game = true;
  };

  explicit MicrosoftServices(TestHttpServer& server);
  MicrosoftServices(const MicrosoftServices&) = delete;
  MicrosoftServices& operator=(const MicrosoftServices&) = delete;

  // The account that the next device code signs in (and whose head the head service has).
  void set_account(Account account);
  // Polls answered "authorization_pending" before a device code's sign-in is done.
  void set_pending_polls(int polls);
  // The device-code grant answers this error code instead ("expired_token", ...).
  void set_poll_error(std::string code);
  // The service at `path` answers `status` with `body` instead; clear_failures undoes it.
  void fail(const std::string& path, int status, std::string body);
  void clear_failures();
  // Every answer of the service at `path` waits this long first.
  void set_delay(const std::string& path, std::chrono::milliseconds delay);
  // The game token's lifetime in the login answer, seconds.
  void set_game_token_lifetime(long seconds);

  // Every token and code handed out so far.
  std::vector<std::string> secrets() const;
  // The refresh token now good for the account with that game id.
  std::string live_refresh_token(const std::string& account_id) const;
  // The game token handed out last for that account.
  std::string last_game_token(const std::string& account_id) const;
  // Requests at `path` that ran at the same time, at most.
  int peak_in_flight(const std::string& path) const;
  int refresh_grants() const;  // refresh-token grants answered with new tokens

  // The head image the head service sends: a PNG file.
  static std::string head_png();

 private:
  struct Failure {
    int status;
    std::string body;
  };

  Reply answer(const std::string& path, const RecordedRequest& request);
  Reply device_code(const RecordedRequest& request);
  Reply token(const RecordedRequest& request);
  Reply xbox(const RecordedRequest& request, bool xsts);
  Reply login(const RecordedRequest& request);
  Reply entitlements(const RecordedRequest& request);
  Reply profile(const RecordedRequest& request);
  Reply issue_msa_tokens(const std::string& account_id);
  std::string issue(const std::string& kind, const std::string& account_id, std::map<std::string, std::string>& into);
  std::optional<std::string> bearer_account(const RecordedRequest& request) const;

  TestHttpServer& server_;
  mutable std::mutex mu_;
  Account account_;
  std::map<std::string, Account> accounts_;  // by game id
  int pending_polls_ = 0;
  std::string poll_error_;
  std::map<std::string, Failure> failures_;
  std::map<std::string, std::chrono::milliseconds> delays_;
  std::map<std::string, int> in_flight_;
  std::map<std::string, int> peak_;
  long game_lifetime_ = 86400;
  int next_ = 0;
  int refreshes_ = 0;
  std::vector<std::string> secrets_;
  // token -> game id of its account, one map per kind
  std::map<std::string, std::string> device_codes_, msa_access_, refresh_, xbl_, xsts_, game_;
  std::map<std::string, int> polls_;          // device code -> polls seen
  std::map<std::string, std::string> user_hash_;  // game id -> uhs
};

}  // namespace orv::test
