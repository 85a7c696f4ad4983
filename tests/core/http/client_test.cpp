/*
 * Drives an HttpClient over real loopback sockets and checks what goes out, what comes back and
 * which HttpError a failure yields. Most tests script a TestHttpServer with replies, send requests
 * through the fixture's clients, then compare the responses or the server's request log. Cases
 * that need a refused, silent, cut or endless connection use RawSocket, a bare listener that the
 * test itself answers from a thread or leaves unanswered. Expected failures go through
 * expect_http_error, so a test can check the kind, status and exact text of the error afterwards.
 */
#include "core/http/client.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/http/error.hpp"
#include "support/loopback.hpp"
#include "support/test_http_server.hpp"

namespace orv::core::http {
namespace {

using namespace std::chrono_literals;
using orv::test::Reply;
using orv::test::TestHttpServer;

// One second of silence ends a request made with these settings, so a reply that takes longer on
// purpose needs a client with other settings.
ClientSettings quick_settings() {
  ClientSettings s;
  s.connect_timeout = 1s;
  s.stall_timeout = 1s;
  return s;
}

// For the tests that wait for a time-out to pass.
ClientSettings stall_settings() {
  // The value has to stay between two others used below: above the 75 ms pause between the chunks
  // of the slow transfer, and below that transfer's 750 ms total. Otherwise that test would fail,
  // or pass without showing anything.
  ClientSettings s;
  s.connect_timeout = 300ms;
  s.stall_timeout = 300ms;
  return s;
}

// Runs `f`, expects an HttpError and returns it.
template <typename F>
HttpError expect_http_error(F&& f) {
  // Only an HttpError is caught here. An exception of another type passes through to the test and
  // fails it there.
  try {
    f();
  } catch (const HttpError& e) {
    return e;
  }
  // ADD_FAILURE records the failure but does not leave the function, so a value must still be
  // returned; the caller's later checks then run against this builder error.
  ADD_FAILURE() << "no HttpError thrown";
  return HttpError::builder();
}

// A listening loopback socket for cases the scripted server cannot show.
class RawSocket {
 public:
  // The kernel completes handshakes for a listening socket by itself, so a client can connect
  // before the test calls accept on fd(). The checks are EXPECT because the ASSERT macros return
  // from the function and cannot be used in a constructor.
  explicit RawSocket(int backlog) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = test::loopback_address();
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(fd_, backlog), 0);
    // The port is read back from the bound socket, so url() names the port actually in use. It
    // arrives in network byte order, hence ntohs.
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  // Closing the listener also frees its port: from then on, a connection to an address that url()
  // gave is refused.
  ~RawSocket() {
    for (int c : clients_) ::close(c);
    ::close(fd_);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int fd() const { return fd_; }

  // Fills the accept queue so further connection attempts get no answer.
  void fill_queue() {
    // The sockets are non-blocking so that connect returns at once even when the queue has no
    // room; its result is of no interest. With a backlog of 0, Linux still queues one connection,
    // so four attempts are more than enough.
    for (int i = 0; i < 4; ++i) {
      int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      sockaddr_in a = test::loopback_address(port_);
      ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
      // The sockets stay open until the destructor runs, as the waiting connections are what keeps
      // the queue full.
      clients_.push_back(c);
    }
    // Non-blocking connects finish in the background; the pause lets them take their places before
    // the test makes its own attempt.
    std::this_thread::sleep_for(100ms);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> clients_;
};

// GoogleTest builds a new fixture for each test, so the request log and the connection count start
// empty. The two clients differ only in their time-outs.
class HttpClientTest : public ::testing::Test {
 protected:
  TestHttpServer server;
  HttpClient http{quick_settings()};
  HttpClient impatient{stall_settings()};
};

TEST_F(HttpClientTest, EveryRequestCarriesUserAgentAcceptAndHttp11) {
  server.on("/a", Reply::text("ok"));
  http.get(server.url("/a"));
  http.send(Request::json(Method::post, server.url("/a"), {{"k", 1}}));
  http.send(Request::form(server.url("/a"), {{"grant_type", "device code"}}));
  http.send(Request::get(server.url("/a")).header("Accept", "application/json"));

  const auto log = server.requests();
  ASSERT_EQ(log.size(), 4u);
  // The loop must bind by reference: the comparison with &log[3] below picks out by address the
  // one request that set its own Accept header.
  for (const auto& r : log) {
    EXPECT_EQ(r.header("User-Agent"), default_user_agent());
    if (&r != &log[3]) {
      EXPECT_EQ(r.header("Accept"), "*/*");
    }
    EXPECT_EQ(r.version, "HTTP/1.1");
    EXPECT_FALSE(r.has_header("Expect"));
  }
  // rfind with position 0 can only match at the start, so a result of 0 means "begins with". The
  // rest of the text is left open.
  EXPECT_EQ(default_user_agent().rfind("Orvikan/0.0.1 (", 0), 0u);
  EXPECT_EQ(log[1].method, "POST");
  EXPECT_EQ(log[1].body, R"({"k":1})");
  EXPECT_EQ(log[1].header("Content-Type"), "application/json");
  // Form encoding turns the space into a plus sign, while the underscore in the key stays as it
  // is.
  EXPECT_EQ(log[2].body, "grant_type=device+code");
  EXPECT_EQ(log[2].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(log[3].header("Accept"), "application/json");
}

TEST_F(HttpClientTest, MethodsAndBodiesReachTheServer) {
  // The reply echoes method and body, so "DELETE:" shows both that the method arrived and that no
  // body came with it.
  server.on("/m", [](const orv::test::RecordedRequest& req) { return Reply::text(req.method + ":" + req.body); });
  struct Case {
    Request request;
    std::string answer;
  };
  const std::string url = server.url("/m");
  const Case cases[] = {
      {Request{Method::put, url, {}, "put-body"}, "PUT:put-body"},
      {Request{Method::patch, url, {}, "patch-body"}, "PATCH:patch-body"},
      {Request{Method::del, url, {}, std::nullopt}, "DELETE:"},
      {Request{Method::post, url, {}, std::nullopt}, "POST:"},
      {Request::get(url), "GET:"},
  };
  for (const auto& c : cases) EXPECT_EQ(http.send(c.request).body, c.answer);

  // An answer to HEAD has no body, so the echo cannot show which method arrived; the server's log
  // has to.
  const Response head = http.send(Request::head(url));
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
  EXPECT_EQ(server.requests().back().method, "HEAD");
}

TEST_F(HttpClientTest, ARequestLeavesNothingOnTheHandleForTheNext) {
  // One idle handle, so every request below runs on the handle the one before used.
  ClientSettings one = quick_settings();
  one.max_idle_handles = 1;
  const HttpClient client(one);
  server.on("/m", [](const orv::test::RecordedRequest& req) { return Reply::text(req.method + ":" + req.body); });
  const std::string url = server.url("/m");
  // Each entry sets something different that could stay behind: an extra header and a range, the
  // no-body mode of HEAD, a request body, another method name, and a GET that has a body.
  const Request before[] = {
      Request::get(url).header("X-Extra", "1").range_from(2),
      Request::head(url),
      Request{Method::post, url, {}, "post-body"},
      Request{Method::put, url, {}, "put-body"},
      Request{Method::del, url, {}, std::nullopt},
      Request{Method::get, url, {}, "get-body"},
  };
  for (const Request& first : before) {
    SCOPED_TRACE(std::string(method_name(first.method)));
    client.send(first);
    // A leftover HEAD would give an empty answer here, and a leftover method or body would show up
    // in the echo.
    EXPECT_EQ(client.get(url).body, "GET:");
    const auto plain = server.requests().back();
    EXPECT_EQ(plain.method, "GET");
    EXPECT_TRUE(plain.body.empty());
    EXPECT_FALSE(plain.has_header("X-Extra"));
    EXPECT_FALSE(plain.has_header("Range"));
    EXPECT_FALSE(plain.has_header("Content-Type"));
    EXPECT_EQ(plain.header("User-Agent"), default_user_agent());
  }
  // Six rounds of two requests make twelve in all. At most two connections for them shows that the
  // handle, with its connection, really was used again.
  EXPECT_LE(server.connections(), 2u);
}

TEST_F(HttpClientTest, TicksCallTheHandlerWhileTheAnswerIsAwaited) {
  Reply slow = Reply::text("late");
  slow.delay = 1500ms;
  server.on("/slow", slow);
  std::atomic<int> ticks{0};
  StreamHandler h;
  h.on_tick = [&] { ++ticks; };
  // The fixture's clients would give up after 1 s or 300 ms without data, before the 1.5 s delay
  // is over, so this test uses a client with default settings.
  EXPECT_EQ(HttpClient().stream(Request::get(server.url("/slow")), h).head.status, 200);
  EXPECT_GE(ticks.load(), 2);  // at least about once a second with nothing moving

  // A tick that throws ends the transfer with its exception.
  h.on_tick = [] { throw orv::Error("stopped by the tick"); };
  try {
    HttpClient().stream(Request::get(server.url("/slow")), h);
    FAIL();
  } catch (const orv::Error& e) {
    EXPECT_STREQ(e.what(), "stopped by the tick");
  }
}

TEST_F(HttpClientTest, ResponseCarriesStatusHeadersBodyAndFinalUrl) {
  Reply r = Reply::json(R"({"x":[1,2]})", 201);
  r.headers.push_back({"X-Custom", "yes"});
  server.on("/final", r);
  server.on("/start", Reply::redirect("/final"));

  // The redirect target has no query, so "?q=1" must be gone from the final address checked below.
  const Response res = http.get(server.url("/start?q=1"));
  EXPECT_EQ(res.status, 201);
  EXPECT_EQ(res.reason, "Created");
  // The header was sent as "X-Custom" and is looked up here in lower case, and Content-Type in
  // upper case: names match whatever their case.
  EXPECT_EQ(res.headers.get("x-custom"), "yes");
  EXPECT_EQ(res.headers.get("CONTENT-TYPE"), "application/json");
  EXPECT_EQ(res.body, R"({"x":[1,2]})");
  EXPECT_EQ(res.url, server.url("/final"));
  EXPECT_EQ(res.json()["x"][1], 2);
  EXPECT_EQ(res.content_length(), res.body.size());
}

TEST_F(HttpClientTest, ErrorStatusIsAnAnswerUntilChecked) {
  const std::pair<int, std::string> cases[] = {
      {404, "HTTP status client error (404 Not Found) for url ("},
      {429, "HTTP status client error (429 Too Many Requests) for url ("},
      {500, "HTTP status server error (500 Internal Server Error) for url ("},
      {503, "HTTP status server error (503 Service Unavailable) for url ("},
  };
  // The 4xx codes read "client error" and the 5xx codes "server error". The query is cut from the
  // address in the message, so "/s?key=secret" appears as "/s".
  for (const auto& [status, text] : cases) {
    server.on("/s", Reply::json(R"({"ok":true})", status));
    const Response res = http.get(server.url("/s?key=secret"));
    EXPECT_EQ(res.status, status);
    EXPECT_EQ(res.body, R"({"ok":true})");
    const HttpError e = expect_http_error([&] { res.error_for_status(); });
    EXPECT_EQ(e.what(), text + server.url("/s") + ")");
    EXPECT_EQ(e.kind(), ErrorKind::status);
    EXPECT_EQ(e.status(), status);
  }
}

TEST_F(HttpClientTest, FollowsTenRedirectsAndRefusesTheEleventh) {
  // /hop/N redirects to /hop/N-1; /hop/0 answers.
  server.otherwise([](const orv::test::RecordedRequest& req) {
    // "/hop/" is five characters long, so "/hop/10" leaves "10". From there the server redirects
    // ten times, 10 to 9 and so on down to 0, which is exactly the allowed number.
    const int n = std::stoi(req.path.substr(5));
    return n == 0 ? Reply::text("arrived") : Reply::redirect("/hop/" + std::to_string(n - 1));
  });
  EXPECT_EQ(http.get(server.url("/hop/10")).body, "arrived");

  // From 11, the same chain needs eleven redirects. The message is matched only up to "/hop/",
  // which leaves open which hop it names, and the query must not appear in it.
  const HttpError e = expect_http_error([&] { http.get(server.url("/hop/11?sig=abc")); });
  EXPECT_EQ(e.kind(), ErrorKind::redirect);
  EXPECT_EQ(std::string(e.what()).rfind("error following redirect for url (" + server.url("/hop/"), 0), 0u) << e.what();
  EXPECT_EQ(std::string(e.what()).find("sig="), std::string::npos);
  EXPECT_EQ(server.count("/hop/0"), 1u);  // the eleventh hop was never requested
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreSpoken) {
  // The first request is valid and only the redirect leads to another scheme, so the error is of
  // kind redirect, not builder.
  server.on("/to-file", Reply::redirect("file:///etc/passwd"));
  const HttpError redirected = expect_http_error([&] { http.get(server.url("/to-file")); });
  EXPECT_EQ(redirected.kind(), ErrorKind::redirect);
  EXPECT_EQ(std::string(redirected.what()).rfind("error following redirect for url (", 0), 0u) << redirected.what();

  // These addresses fail before anything is sent: other schemes, text without a scheme, an empty
  // string, an unclosed IPv6 bracket, a port above 65535 and a space in the host.
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "not a url", "",
                          "http://[::1/x", "http://127.0.0.1:99999/x", "http://a b/"}) {
    const HttpError e = expect_http_error([&] { http.get(url); });
    EXPECT_STREQ(e.what(), "builder error") << url;
    EXPECT_EQ(e.kind(), ErrorKind::builder);
  }
  // A line break inside a header value would start a second header on the wire, so the request is
  // refused while it is being built.
  const HttpError bad_header =
      expect_http_error([&] { http.send(Request::get(server.url("/a")).header("X", "a\r\nInjected: 1")); });
  EXPECT_EQ(bad_header.kind(), ErrorKind::builder);
}

TEST_F(HttpClientTest, RefusedConnectionIsASendError) {
  std::string url;
  {
    // The socket lives only in this inner block. After it the port has no listener, and connecting
    // to it over loopback is refused at once instead of timing out.
    RawSocket closed(1);
    url = closed.url("/x?token=t");
  }
  const HttpError e = expect_http_error([&] { http.get(url); });
  EXPECT_EQ(e.kind(), ErrorKind::send);
  EXPECT_EQ(e.what(), "error sending request for url (" + url.substr(0, url.find('?')) + ")");
}

TEST_F(HttpClientTest, StallBeforeTheAnswerTimesOut) {
  Reply r;
  r.stall = Reply::Stall::before_headers;
  server.on("/hang", r);
  const auto start = std::chrono::steady_clock::now();
  const HttpError e = expect_http_error([&] { impatient.get(server.url("/hang")); });
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(e.kind(), ErrorKind::timeout);
  // A time-out before the head arrives is worded as a sending error; one after the head, as in the
  // next test, is worded as a body error. Both have kind timeout.
  EXPECT_EQ(e.what(), "error sending request for url (" + server.url("/hang") + "): operation timed out");
}

TEST_F(HttpClientTest, StallInTheBodyTimesOutAfterTheHead) {
  Reply r = Reply::bytes(std::string(1000, 'x'));
  r.stall = Reply::Stall::after_bytes;
  r.stall_after = 100;
  server.on("/half", r);

  int head_status = 0;
  std::size_t got = 0;
  StreamHandler h;
  h.on_head = [&](const ResponseHead& head) {
    head_status = head.status;
    return true;
  };
  h.on_chunk = [&](std::string_view c) {
    got += c.size();
    return true;
  };
  const auto start = std::chrono::steady_clock::now();
  const HttpError e = expect_http_error([&] { impatient.stream(Request::get(server.url("/half")), h); });
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(e.kind(), ErrorKind::timeout);
  EXPECT_EQ(e.what(), "error reading response body for url (" + server.url("/half") + "): operation timed out");
  EXPECT_EQ(head_status, 200);
  // The bytes that came before the stall reach the handler even though the transfer then fails, so
  // a caller may hold part of a body when the exception arrives.
  EXPECT_EQ(got, 100u);
}

TEST_F(HttpClientTest, ConnectTimesOutWhenNoOneAnswers) {
  RawSocket full(0);
  full.fill_queue();
  const auto start = std::chrono::steady_clock::now();
  // With the queue full, Linux drops the connection attempt without a reply, so connect_timeout is
  // what ends the wait.
  const HttpError e = expect_http_error([&] { impatient.get(full.url("/x")); });
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(e.kind(), ErrorKind::timeout);
  EXPECT_EQ(e.what(), "error sending request for url (" + full.url("/x") + "): operation timed out");
}

TEST_F(HttpClientTest, SlowButMovingTransferCompletes) {
  Reply r = Reply::bytes(std::string(40, 'y'));
  // Forty bytes in chunks of four make ten pauses. Each is shorter than the stall time-out, which
  // measures time without progress and not the length of the whole transfer.
  r.chunk_size = 4;
  r.chunk_delay = 75ms;  // 0.75 s in all, well past the 0.3 s stall time-out
  server.on("/slow", r);
  EXPECT_EQ(impatient.get(server.url("/slow")).body, std::string(40, 'y'));
}

TEST_F(HttpClientTest, BodyCutShortIsABodyError) {
  RawSocket raw(4);
  std::thread peer([&] {
    int c = ::accept(raw.fd(), nullptr, nullptr);
    // The request is read first because closing a socket that still has unread data can reset the
    // connection, and the client might then lose the answer.
    char buf[4096];
    (void)::recv(c, buf, sizeof buf, 0);
    // The header promises 100 bytes, but only ten follow before the close.
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b";
    (void)::send(c, answer.data(), answer.size(), 0);
    ::close(c);
  });
  const HttpError e = expect_http_error([&] { http.get(raw.url("/cut?x=1")); });
  // The thread uses raw by reference, and destroying a thread that has not been joined ends the
  // program, so the join comes before the end of the test.
  peer.join();
  EXPECT_EQ(e.kind(), ErrorKind::body);
  EXPECT_EQ(e.what(), "error reading response body for url (" + raw.url("/cut") + ")");
}

TEST_F(HttpClientTest, SizeLimitedSendStopsAtTheLimit) {
  server.on("/small", Reply::bytes(std::string(1000, 's')));
  // The limit is inclusive: 1000 bytes pass a limit of 1000, and the same body fails with 999.
  EXPECT_EQ(http.send(Request::get(server.url("/small")), 1000).body.size(), 1000u);
  const HttpError announced = expect_http_error([&] { http.send(Request::get(server.url("/small?k=1")), 999); });
  EXPECT_EQ(announced.kind(), ErrorKind::body);
  EXPECT_EQ(announced.what(), "response body too large for url (" + server.url("/small") + ")");

  // A body without a length that never ends: the client stops reading soon after the limit.
  RawSocket raw(4);
  std::atomic<std::size_t> sent{0};
  std::thread peer([&] {
    int c = ::accept(raw.fd(), nullptr, nullptr);
    char buf[4096];
    (void)::recv(c, buf, sizeof buf, 0);
    // Without a Content-Length the body lasts until the connection closes, so the client can find
    // out that it is too large only by counting what it receives.
    const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    (void)::send(c, head.data(), head.size(), MSG_NOSIGNAL);
    // Sending goes on until the client closes the connection or 1 GiB has gone out. MSG_NOSIGNAL
    // makes send return an error on a closed connection; without it, SIGPIPE would kill the test
    // process.
    const std::string chunk(64 * 1024, 'x');
    while (sent < (std::size_t{1} << 30) && ::send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) sent += chunk.size();
    ::close(c);
  });
  const HttpError endless = expect_http_error([&] { http.send(Request::get(raw.url("/endless")), 1 << 20); });
  peer.join();
  EXPECT_EQ(endless.what(), "response body too large for url (" + raw.url("/endless") + ")");
  // The count includes bytes that sit in socket buffers and were never read by the client, so the
  // bound is 64 MiB although the limit is 1 MiB.
  EXPECT_LT(sent.load(), std::size_t{64} << 20);
}

// Without a limit of its own, a body read whole is bounded by the settings; a stream is not.
TEST_F(HttpClientTest, SendWithoutALimitIsBoundedByTheSettings) {
  ClientSettings settings = quick_settings();
  settings.max_body_bytes = 1000;
  HttpClient bounded(settings);
  server.on("/fits", Reply::bytes(std::string(1000, 'a')));
  EXPECT_EQ(bounded.get(server.url("/fits")).body.size(), 1000u);

  // One byte more than max_body_bytes is enough to fail; the stream below reads this same reply to
  // its end.
  server.on("/big", Reply::bytes(std::string(1001, 'a')));
  const HttpError e = expect_http_error([&] { bounded.get(server.url("/big?sig=secret")); });
  EXPECT_EQ(e.kind(), ErrorKind::body);
  EXPECT_EQ(e.what(), "response body too large for url (" + server.url("/big") + ")");

  std::size_t streamed = 0;
  StreamHandler h;
  h.on_chunk = [&](std::string_view c) {
    streamed += c.size();
    return true;
  };
  bounded.stream(Request::get(server.url("/big")), h);
  EXPECT_EQ(streamed, 1001u);
}

TEST_F(HttpClientTest, StreamGivesHeadBeforeBodyAndCanStop) {
  server.on("/file", Reply::bytes("0123456789abcdef"));

  std::vector<std::string> events;
  std::string body;
  StreamHandler h;
  h.on_head = [&](const ResponseHead& head) {
    events.push_back("head " + std::to_string(head.status));
    // Offsets 10 to 15 of the 16 bytes are six bytes, as the last offset in a Content-Range is
    // included. The content length is that of the part, not of the file.
    EXPECT_EQ(head.content_length(), 6u);
    auto range = head.content_range();
    EXPECT_TRUE(range && range->first == 10u && range->last == 15u && range->total == 16u);
    return true;
  };
  h.on_chunk = [&](std::string_view c) {
    // "body" is recorded for the first chunk only, and only if the head came before it. The
    // expected list therefore holds however the body is split into chunks.
    if (events.size() == 1) events.push_back("body");
    body.append(c);
    return true;
  };
  StreamResult r = http.stream(Request::get(server.url("/file")).range_from(10), h);
  EXPECT_EQ(events, (std::vector<std::string>{"head 206", "body"}));
  EXPECT_EQ(body, "abcdef");
  EXPECT_EQ(r.body_bytes, 6u);
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(r.head.status, 206);

  // Stopping at the head: no body, no error.
  h.on_head = [](const ResponseHead&) { return false; };
  // The chunk handler is still set and appends to this string, so it must be emptied for the check
  // below to show that no chunk came.
  body.clear();
  r = http.stream(Request::get(server.url("/file")), h);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.head.status, 200);
  EXPECT_TRUE(body.empty());

  // Range past the end: 416 with its Content-Range, handed over like any answer.
  h.on_head = nullptr;
  // The last valid offset is 15, so 16 is the first that cannot be served. A client resuming a
  // complete file would ask for just this range.
  r = http.stream(Request::get(server.url("/file")).range_from(16), h);
  EXPECT_EQ(r.head.status, 416);
  EXPECT_EQ(r.head.content_range()->total, 16u);
}

TEST_F(HttpClientTest, HandlerExceptionLeavesStreamUnchanged) {
  server.on("/file", Reply::bytes(std::string(100000, 'z')));
  StreamHandler h;
  h.on_chunk = [](std::string_view) -> bool { throw orv::Error("IO error: disk full"); };
  try {
    http.stream(Request::get(server.url("/file")), h);
    // Clauses are tried in order, so this one must stand before the one for orv::Error, which
    // would otherwise also take any HttpError derived from it.
    FAIL();
  } catch (const HttpError&) {
    FAIL() << "wrapped";
  } catch (const orv::Error& e) {
    EXPECT_STREQ(e.what(), "IO error: disk full");
  }
  // The handle goes back to the pool in a usable state.
  EXPECT_EQ(http.get(server.url("/file")).body.size(), 100000u);
}

TEST_F(HttpClientTest, ConnectionsAreReusedAcrossThreads) {
  server.on("/k", Reply::text("k"));
  // Eight threads make 800 requests, each thread through its own copy of the client. The bound of
  // 16 connections allows two per thread, so it fails if connections are not reused.
  constexpr int threads = 8, per_thread = 100;
  std::atomic<int> ok{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, copy = http] {
      for (int i = 0; i < per_thread; ++i)
        if (copy.get(server.url("/k")).body == "k") ++ok;
    });
  for (auto& t : pool) t.join();
  EXPECT_EQ(ok, threads * per_thread);
  EXPECT_LE(server.connections(), static_cast<std::size_t>(2 * threads));
}

}  // namespace
}  // namespace orv::core::http
