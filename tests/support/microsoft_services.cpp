#include "support/microsoft_services.hpp"

#include "support/temp_dir.hpp"

#include <nlohmann/json.hpp>

#include <thread>

namespace orv::test {

namespace {

using nlohmann::json;

json fixture(const char* name) { return json::parse(test_data(std::string("microsoft/") + name)); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string form_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::map<std::string, std::string> form_fields(const std::string& body) {
  std::map<std::string, std::string> out;
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    std::string_view pair(body.data() + start, end - start);
    auto eq = pair.find('=');
    if (eq != std::string_view::npos) out[form_decode(pair.substr(0, eq))] = form_decode(pair.substr(eq + 1));
    start = end + 1;
  }
  return out;
}

Reply oauth_error(const std::string& code) {
  json j = fixture("token_error_authorization_pending.json");
  j["error"] = code;
  return Reply::json(j.dump(), 400);
}

Reply unauthorized() { return Reply::json(fixture("minecraft_profile_error_401.json").dump(), 401); }

}  // namespace

MicrosoftServices::MicrosoftServices(TestHttpServer& server) : server_(server) {
  for (const char* path : {kDeviceCodePath, kTokenPath, kXblPath, kXstsPath, kLoginPath, kEntitlementsPath,
                           kProfilePath}) {
    std::string p = path;
    server_.on(p, [this, p](const RecordedRequest& r) { return answer(p, r); });
  }
  set_account(Account{});
}

void MicrosoftServices::set_account(Account account) {
  std::lock_guard lock(mu_);
  account_ = account;
  accounts_[account.id] = account;
  server_.on("/avatar/" + account.id + "/64", Reply::bytes(head_png()));
}

void MicrosoftServices::set_pending_polls(int polls) {
  std::lock_guard lock(mu_);
  pending_polls_ = polls;
}

void MicrosoftServices::set_poll_error(std::string code) {
  std::lock_guard lock(mu_);
  poll_error_ = std::move(code);
}

void MicrosoftServices::fail(const std::string& path, int status, std::string body) {
  std::lock_guard lock(mu_);
  failures_[path] = Failure{status, std::move(body)};
}

void MicrosoftServices::clear_failures() {
  std::lock_guard lock(mu_);
  failures_.clear();
  poll_error_.clear();
}

void MicrosoftServices::set_delay(const std::string& path, std::chrono::milliseconds delay) {
  std::lock_guard lock(mu_);
  delays_[path] = delay;
}

void MicrosoftServices::set_game_token_lifetime(long seconds) {
  std::lock_guard lock(mu_);
  game_lifetime_ = seconds;
}

std::vector<std::string> MicrosoftServices::secrets() const {
  std::lock_guard lock(mu_);
  return secrets_;
}

std::string MicrosoftServices::live_refresh_token(const std::string& account_id) const {
  std::lock_guard lock(mu_);
  for (const auto& [token, id] : refresh_)
    if (id == account_id) return token;
  return {};
}

std::string MicrosoftServices::last_game_token(const std::string& account_id) const {
  std::lock_guard lock(mu_);
  std::string last;
  for (const auto& s : secrets_) {
    auto it = game_.find(s);
    if (it != game_.end() && it->second == account_id) last = s;
  }
  return last;
}

int MicrosoftServices::peak_in_flight(const std::string& path) const {
  std::lock_guard lock(mu_);
  auto it = peak_.find(path);
  return it == peak_.end() ? 0 : it->second;
}

int MicrosoftServices::refresh_grants() const {
  std::lock_guard lock(mu_);
  return refreshes_;
}

std::string MicrosoftServices::head_png() {
  // A 1 x 1 PNG image.
  static const unsigned char bytes[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
      0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff,
      0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

Reply MicrosoftServices::answer(const std::string& path, const RecordedRequest& request) {
  std::chrono::milliseconds delay{0};
  {
    std::lock_guard lock(mu_);
    int now = ++in_flight_[path];
    peak_[path] = std::max(peak_[path], now);
    if (auto it = delays_.find(path); it != delays_.end()) delay = it->second;
  }
  struct Leave {
    MicrosoftServices* s;
    const std::string& path;
    ~Leave() {
      std::lock_guard lock(s->mu_);
      --s->in_flight_[path];
    }
  } leave{this, path};
  if (delay.count() > 0) std::this_thread::sleep_for(delay);

  std::lock_guard lock(mu_);
  if (auto it = failures_.find(path); it != failures_.end()) return Reply::json(it->second.body, it->second.status);
  if (path == kDeviceCodePath) return device_code(request);
  if (path == kTokenPath) return token(request);
  if (path == kXblPath) return xbox(request, false);
  if (path == kXstsPath) return xbox(request, true);
  if (path == kLoginPath) return login(request);
  if (path == kEntitlementsPath) return entitlements(request);
  return profile(request);
}

std::string MicrosoftServices::issue(const std::string& kind, const std::string& account_id,
                                     std::map<std::string, std::string>& into) {
  std::string token = "SECRET-" + kind + "-" + std::to_string(++next_);
  into[token] = account_id;
  secrets_.push_back(token);
  return token;
}

Reply MicrosoftServices::device_code(const RecordedRequest& request) {
  auto form = form_fields(request.body);
  if (request.method != "POST" || form["client_id"] != kClientId || form["scope"] != "XboxLive.signin offline_access")
    return oauth_error("invalid_request");
  json j = fixture("devicecode_response.json");
  j["device_code"] = issue("device", account_.id, device_codes_);
  return Reply::json(j.dump());
}

Reply MicrosoftServices::issue_msa_tokens(const std::string& account_id) {
  // The success answer's shape as the identity platform documents it.
  json j = {{"token_type", "Bearer"},
            {"scope", "XboxLive.signin offline_access"},
            {"expires_in", 3600},
            {"ext_expires_in", 3600},
            {"access_token", issue("msa-access", account_id, msa_access_)},
            {"refresh_token", issue("msa-refresh", account_id, refresh_)}};
  return Reply::json(j.dump());
}

Reply MicrosoftServices::token(const RecordedRequest& request) {
  auto form = form_fields(request.body);
  if (request.method != "POST" || form["client_id"] != kClientId) return oauth_error("unauthorized_client");
  if (form["grant_type"] == "urn:ietf:params:oauth:grant-type:device_code") {
    if (!poll_error_.empty()) return oauth_error(poll_error_);
    auto it = device_codes_.find(form["device_code"]);
    if (it == device_codes_.end()) return oauth_error("invalid_grant");
    if (polls_[it->first]++ < pending_polls_) return oauth_error("authorization_pending");
    std::string account_id = it->second;
    device_codes_.erase(it);  // a device code is redeemed once
    return issue_msa_tokens(account_id);
  }
  if (form["grant_type"] == "refresh_token") {
    if (form["scope"] != "XboxLive.signin offline_access") return oauth_error("invalid_scope");
    auto it = refresh_.find(form["refresh_token"]);
    if (it == refresh_.end()) return oauth_error("invalid_grant");
    std::string account_id = it->second;
    refresh_.erase(it);
    ++refreshes_;
    return issue_msa_tokens(account_id);
  }
  return oauth_error("unsupported_grant_type");
}

Reply MicrosoftServices::xbox(const RecordedRequest& request, bool xsts) {
  json body = json::parse(request.body, nullptr, false);
  std::optional<std::string> account_id;
  if (body.is_object()) {
    if (!xsts) {
      std::string ticket = body["Properties"].value("RpsTicket", "");
      if (ticket.starts_with("d=") && msa_access_.contains(ticket.substr(2)) &&
          body.value("RelyingParty", "") == "http://auth.xboxlive.com")
        account_id = msa_access_[ticket.substr(2)];
    } else {
      const json& tokens = body["Properties"]["UserTokens"];
      if (tokens.is_array() && tokens.size() == 1 && tokens[0].is_string() && xbl_.contains(tokens[0]) &&
          body["Properties"].value("SandboxId", "") == "RETAIL" &&
          body.value("RelyingParty", "") == "rp://api.minecraftservices.com/")
        account_id = xbl_[tokens[0].get<std::string>()];
    }
  }
  if (!account_id) return Reply::status_only(401);

  std::string& uhs = user_hash_[*account_id];
  if (uhs.empty()) uhs = "uhs" + std::to_string(user_hash_.size());
  json j = fixture(xsts ? "xsts_authorize_response.json" : "xbox_user_authenticate_response.json");
  j["Token"] = issue(xsts ? "xsts" : "xbl", *account_id, xsts ? xsts_ : xbl_);
  j["DisplayClaims"]["xui"][0]["uhs"] = uhs;
  const Account& account = accounts_[*account_id];
  if (xsts && !account.xuid.empty()) j["DisplayClaims"]["xui"][0]["xid"] = account.xuid;
  return Reply::json(j.dump());
}

Reply MicrosoftServices::login(const RecordedRequest& request) {
  json body = json::parse(request.body, nullptr, false);
  std::string identity = body.is_object() ? body.value("identityToken", "") : "";
  const std::string prefix = "XBL3.0 x=";
  auto semi = identity.find(';');
  if (!identity.starts_with(prefix) || semi == std::string::npos) return unauthorized();
  auto it = xsts_.find(identity.substr(semi + 1));
  if (it == xsts_.end() || user_hash_[it->second] != identity.substr(prefix.size(), semi - prefix.size()))
    return unauthorized();
  json j = fixture("login_with_xbox_response.json");
  j["access_token"] = issue("game", it->second, game_);
  j["expires_in"] = game_lifetime_;
  return Reply::json(j.dump());
}

std::optional<std::string> MicrosoftServices::bearer_account(const RecordedRequest& request) const {
  std::string auth = request.header("Authorization");
  if (!auth.starts_with("Bearer ")) return std::nullopt;
  auto it = game_.find(auth.substr(7));
  if (it == game_.end()) return std::nullopt;
  return it->second;
}

Reply MicrosoftServices::entitlements(const RecordedRequest& request) {
  auto id = bearer_account(request);
  if (!id) return unauthorized();
  bool owns = accounts_[*id].owns_game;
  return Reply::json(fixture(owns ? "entitlements_mcstore_owned.json" : "entitlements_mcstore_not_owned.json").dump());
}

Reply MicrosoftServices::profile(const RecordedRequest& request) {
  auto id = bearer_account(request);
  if (!id) return unauthorized();
  json j = fixture("minecraft_profile_response.json");
  j["id"] = *id;
  j["name"] = accounts_[*id].name;
  return Reply::json(j.dump());
}

}  // namespace orv::test
