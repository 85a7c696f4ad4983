/*
 * Exercises TestHttpServer with real httplib clients, covering ranges, redirects, the fallback,
 * stalls, paced bodies, the request log and the in-flight peak. Each test starts its own server on
 * a free port, so routes and logs are not shared between tests. Most timing checks compare with
 * generous limits, and the servers' destructors stop them at the end.
 */
#include "support/test_http_server.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <thread>

using namespace std::chrono_literals;
using orv::test::Reply;
using orv::test::TestHttpServer;

namespace {

// Keep-alive lets one client send its requests over one connection, which the connection count
// below relies on.
httplib::Client client_for(const TestHttpServer& s) {
  httplib::Client c("127.0.0.1", s.port());
  c.set_keep_alive(true);
  c.set_read_timeout(10, 0);
  return c;
}

}  // namespace

TEST(TestHttpServer, RangeAnswers) {
  TestHttpServer s;
  s.on("/f", Reply::bytes("0123456789"));
  Reply ignoring = Reply::bytes("0123456789");
  ignoring.honour_range = false;
  s.on("/ignore", ignoring);
  auto c = client_for(s);

  struct Case {
    const char* path;
    const char* range;
    int status;
    const char* body;
    const char* content_range;
  } cases[] = {
      {"/f", "bytes=4-", 206, "456789", "bytes 4-9/10"},
      {"/f", "bytes=2-3", 206, "23", "bytes 2-3/10"},
      {"/f", "bytes=10-", 416, "", "bytes */10"},
      {"/ignore", "bytes=4-", 200, "0123456789", ""},
  };
  // Each case sends one Range header. "/ignore" has the same body as "/f" but must answer 200 with
  // all ten bytes and no Content-Range.
  for (const auto& tc : cases) {
    auto res = c.Get(tc.path, {{"Range", tc.range}});
    ASSERT_TRUE(res) << tc.range;
    EXPECT_EQ(res->status, tc.status) << tc.path << " " << tc.range;
    EXPECT_EQ(res->body, tc.body) << tc.path << " " << tc.range;
    EXPECT_EQ(res->get_header_value("Content-Range"), tc.content_range) << tc.path << " " << tc.range;
  }
  auto whole = c.Get("/f");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, "0123456789");
}

TEST(TestHttpServer, StatusRedirectAndFallback) {
  TestHttpServer s;
  s.on("/gone", Reply::status_only(404));
  s.on("/moved", Reply::redirect("/here", 301));
  s.on("/here", Reply::text("arrived"));
  auto c = client_for(s);
  EXPECT_EQ(c.Get("/gone")->status, 404);
  // The client does not follow redirects by default, so the 301 itself is seen, and not the text
  // at "/here".
  auto r = c.Get("/moved");
  EXPECT_EQ(r->status, 301);
  EXPECT_EQ(r->get_header_value("Location"), "/here");
  EXPECT_EQ(c.Get("/nothing")->status, 404);
  // The fallback can be replaced while the server runs; the same path that just gave 404 now
  // echoes.
  s.otherwise([](const orv::test::RecordedRequest& req) { return Reply::text("echo " + req.path); });
  EXPECT_EQ(c.Get("/nothing")->body, "echo /nothing");
}

TEST(TestHttpServer, StallIsReleasedByStop) {
  auto s = std::make_unique<TestHttpServer>();
  Reply stall = Reply::bytes(std::string(1000, 'x'));
  stall.stall = Reply::Stall::after_bytes;
  // 100 of the 1000 bytes go out, then the answer hangs.
  stall.stall_after = 100;
  s->on("/stall", stall);
  Reply before;
  before.stall = Reply::Stall::before_headers;
  s->on("/hang", before);

  // Gives the body size, or 0 when the request failed, as a broken-off one does.
  auto fetch = [port = s->port()](std::string path) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(30, 0);
    auto r = c.Get(path);
    return r ? r->body.size() : std::size_t{0};
  };
  auto a = std::async(std::launch::async, fetch, "/stall");
  auto b = std::async(std::launch::async, fetch, "/hang");
  EXPECT_EQ(a.wait_for(300ms), std::future_status::timeout);
  // No further waiting is needed, since both requests have had the 300 ms above.
  EXPECT_EQ(b.wait_for(0ms), std::future_status::timeout);
  auto started = std::chrono::steady_clock::now();
  s->stop();
  // The client's own read timeout is 30 seconds, so finishing within 5 shows that stop released
  // the answers.
  EXPECT_EQ(a.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(b.wait_for(5s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_LT(a.get(), 1000u);
}

TEST(TestHttpServer, SlowButMovingBody) {
  TestHttpServer s;
  Reply slow = Reply::bytes(std::string(500, 'y'));
  // 500 bytes in pieces of 100 make five pieces with 20 ms before each, at least 100 ms in all,
  // and the body must still arrive whole.
  slow.chunk_size = 100;
  slow.chunk_delay = 20ms;
  s.on("/slow", slow);
  auto c = client_for(s);
  auto r = c.Get("/slow");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, std::string(500, 'y'));
}

TEST(TestHttpServer, KeepAliveOverManyRequestsAndRequestLog) {
  TestHttpServer s;
  s.on("/a", Reply::text("a"));
  auto c = client_for(s);
  for (int i = 0; i < 50; ++i) {
    auto r = c.Get("/a?n=" + std::to_string(i), {{"X-Probe", "yes"}});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->body, "a");
  }
  auto p = c.Post("/a", "payload", "text/plain");
  ASSERT_TRUE(p);
  // 50 GETs and one POST make 51; the differing queries do not matter, because count looks at the
  // path alone.
  EXPECT_EQ(s.count("/a"), 51u);
  EXPECT_EQ(s.connections(), 1u);
  auto log = s.requests();
  ASSERT_EQ(log.size(), 51u);
  // One client sends in sequence, so the log index equals the loop's i, and the POST comes last at
  // index 50.
  EXPECT_EQ(log[7].method, "GET");
  EXPECT_EQ(log[7].query, "n=7");
  EXPECT_EQ(log[7].header("x-probe"), "yes");
  EXPECT_EQ(log[50].method, "POST");
  EXPECT_EQ(log[50].body, "payload");
  s.clear_log();
  EXPECT_TRUE(s.requests().empty());
}

TEST(TestHttpServer, SixteenRequestsInFlight) {
  TestHttpServer s;
  Reply slow = Reply::text("ok");
  // Long enough for all 16 requests to be inside the handler together; the delay is spent there,
  // so each stays counted as in flight.
  slow.delay = 400ms;
  s.on("/slow", slow);
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 16; ++i)
    threads.emplace_back([&] {
      // Each thread has its own client, because a single client would send its requests one after
      // another.
      httplib::Client c("127.0.0.1", s.port());
      auto r = c.Get("/slow");
      if (r && r->status == 200) ++ok;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 16);
  EXPECT_EQ(s.peak_in_flight(), 16u);
}
