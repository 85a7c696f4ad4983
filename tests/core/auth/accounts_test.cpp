#include "core/auth/accounts.hpp"

#include "core/auth/services.hpp"

#include "core/runtime/runtime.hpp"
#include "db/database.hpp"
#include "platform/credential_store.hpp"
#include "support/microsoft_services.hpp"
#include "support/temp_dir.hpp"
#include "support/test_http_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace orv::core::auth {
namespace {

using namespace std::chrono_literals;
using test::MicrosoftServices;

class Accounts : public test::DataDirTest {
 protected:
  Accounts() {
    endpoints_ = http::Endpoints{}.at_origin(server_.base_url());
    endpoints_.microsoft_client_id = MicrosoftServices::kClientId;
    pool_ = db::open_pool(data_dir() / "orvik.db", store_);
  }

  // Signs the stand-in's current account in; the stored row.
  db::AuthProfileRow sign_in() {
    auto code = request_device_code(http_, endpoints_).device_code;
    auto result = rt_.block_on(poll_sign_in(locks_, *pool_, http_, endpoints_, code));
    EXPECT_EQ(result.status, records::PollAuthResult::Status::complete) << result.message;
    return *db::db_get_profile(*pool_, result.profile.id.to_string());
  }

  // Runs `task` on each of `threads` threads at once; the outcomes, in order.
  template <typename Make>
  auto at_once(int threads, Make make) {
    using T = decltype(rt_.block_on(make(0)));
    std::vector<std::future<T>> futures;
    for (int i = 0; i < threads; ++i)
      futures.push_back(std::async(std::launch::async, [&, i] { return rt_.block_on(make(i)); }));
    std::vector<T> out;
    for (auto& f : futures) out.push_back(f.get());
    return out;
  }

  test::TestHttpServer server_;
  MicrosoftServices services_{server_};
  http::HttpClient http_;
  http::Endpoints endpoints_;
  platform::MemoryCredentialStore store_;
  db::PoolPtr pool_;
  AccountLocks locks_;
  runtime::Runtime rt_{runtime::Options{.workers = 4}};
};

TEST_F(Accounts, RefreshesOfOneAccountTakeTurnsAndOthersRunAlongside) {
  const std::string steve = sign_in().id;
  services_.set_account({.id = "853c80ef3c3749fdaa49938b674adae6", .name = "Alex"});
  const std::string alex = sign_in().id;
  services_.set_delay(MicrosoftServices::kTokenPath, 150ms);

  // Three refreshes of Steve and one of Alex at once. Each refresh token is good once,
  // so a refresh of Steve that overlapped another would send a spent one and fail.
  auto rows = at_once(4, [&](int i) {
    return refresh_account(locks_, *pool_, http_, endpoints_, i < 3 ? steve : alex);
  });
  EXPECT_EQ(services_.refresh_grants(), 4);
  EXPECT_EQ(services_.peak_in_flight(MicrosoftServices::kTokenPath), 2);
  EXPECT_EQ(db::db_get_profile(*pool_, steve)->msa_refresh_token,
            services_.live_refresh_token("069a79f444e94726a5befca90e38aaf5"));
  EXPECT_EQ(rows[3].mc_access_token, services_.last_game_token("853c80ef3c3749fdaa49938b674adae6"));
  EXPECT_EQ(locks_.locked_accounts(), 0u);
}

TEST_F(Accounts, FreshAccountRefreshesOnlyWhenTheTokenIsUnusable) {
  const db::AuthProfileRow signed_in = sign_in();
  struct Case {
    const char* what;
    std::string access_token;
    std::string expires_at;
    bool refreshed;
  } cases[] = {
      {"valid", signed_in.mc_access_token, "2200-01-01T00:00:00+00:00", false},
      {"expired", signed_in.mc_access_token, "2020-01-01T00:00:00+00:00", true},
      {"unreadable expiry", signed_in.mc_access_token, "tomorrow", true},
      {"no game token", "", "2200-01-01T00:00:00+00:00", true},
  };
  for (const auto& c : cases) {
    auto before = *db::db_get_profile(*pool_, signed_in.id);
    db::db_update_profile_tokens(*pool_, before.id, before.msa_refresh_token, c.access_token, before.xuid,
                                 c.expires_at);
    const int grants = services_.refresh_grants();
    auto row = rt_.block_on(fresh_account(locks_, *pool_, http_, endpoints_, signed_in.id));
    EXPECT_EQ(services_.refresh_grants() - grants, c.refreshed ? 1 : 0) << c.what;
    EXPECT_EQ(row, *db::db_get_profile(*pool_, signed_in.id)) << c.what;
    EXPECT_FALSE(row.mc_access_token.empty()) << c.what;
    EXPECT_FALSE(needs_refresh(row, time::Timestamp(std::chrono::system_clock::now()))) << c.what;
  }
}

TEST_F(Accounts, SecondPollOfACodeUnderWayIsPending) {
  auto code = request_device_code(http_, endpoints_).device_code;
  services_.set_delay(MicrosoftServices::kTokenPath, 300ms);
  auto results = at_once(2, [&](int) { return poll_sign_in(locks_, *pool_, http_, endpoints_, code); });
  int complete = 0, pending = 0;
  for (const auto& r : results) {
    complete += r.status == records::PollAuthResult::Status::complete;
    pending += r.status == records::PollAuthResult::Status::pending;
  }
  EXPECT_EQ(complete, 1);
  EXPECT_EQ(pending, 1);
  EXPECT_EQ(server_.count(MicrosoftServices::kTokenPath), 1u);
  EXPECT_EQ(db::db_list_profiles(*pool_).size(), 1u);
}

TEST(AuthProfiles, FromStoredRows) {
  http::Endpoints endpoints;
  endpoints.player_heads = "http://heads.test";
  db::AuthProfileRow row;
  row.id = "00010203-0405-4607-8809-0a0b0c0d0e0f";
  row.username = "Steve";
  row.mc_uuid = "069A79F4-44E9-4726-A5BE-FCA90E38AAF5";
  row.is_active = 1;
  row.expires_at = "2025-06-01T12:00:00.5+02:00";
  auto p = to_auth_profile(row, endpoints);
  EXPECT_EQ(p.mc_uuid, "069a79f444e94726a5befca90e38aaf5");
  EXPECT_EQ(p.avatar_url, "http://heads.test/avatar/069a79f444e94726a5befca90e38aaf5/128");
  EXPECT_TRUE(p.is_active);
  EXPECT_EQ(records::json::format_time(p.expires_at), "2025-06-01T10:00:00.500Z");

  // What cannot be read: an expiry counts as long past, a game id gets no head address.
  row.mc_uuid = "../x";
  row.expires_at = "2025-06-01 10:00:00";
  row.is_active = 2;
  p = to_auth_profile(row, endpoints);
  EXPECT_EQ(p.avatar_url, "");
  EXPECT_EQ(p.expires_at, time::Timestamp{});
  EXPECT_FALSE(p.is_active);
  EXPECT_TRUE(needs_refresh(row, time::Timestamp(std::chrono::system_clock::now())));
}

}  // namespace
}  // namespace orv::core::auth
