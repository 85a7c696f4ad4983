/*
 * Runs an httplib server on its own thread and answers each request from a Reply that the test
 * scripted. One handler serves the five registered methods: it logs the request, finds a route or
 * the fallback, then applies delay, stall, Range and pacing to the reply. Test thread and workers
 * share a State, whose mutex guards the routes, the fallback, the log and the release flag. Each
 * timed or endless wait in it ends when stop sets that flag, so a hanging answer cannot keep the
 * server from shutting down.
 */
#include "support/test_http_server.hpp"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>

namespace orv::test {

namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Parses "bytes=N-" and "bytes=N-M"; anything else is treated as no Range.
std::optional<std::pair<std::size_t, std::optional<std::size_t>>> parse_range(const std::string& v) {
  if (v.rfind("bytes=", 0) != 0) return std::nullopt;
  // "bytes=2-3" leaves "2-3", with the dash at 1, start 2 and end 3; "4-" leaves the end empty. A
  // suffix range such as "-5" has its dash at 0 and is refused, as are lists with a comma.
  auto bytes_range = v.substr(6);
  auto dash = bytes_range.find('-');
  if (dash == std::string::npos || dash == 0 || bytes_range.find(',') != std::string::npos) return std::nullopt;
  // stoull throws when there is no leading number or it is too large; both count as no Range.
  try {
    std::size_t start = std::stoull(bytes_range.substr(0, dash));
    std::optional<std::size_t> end;
    if (dash + 1 < bytes_range.size()) end = std::stoull(bytes_range.substr(dash + 1));
    return std::make_pair(start, end);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

// The map sorts names case-sensitively, so a lookup has to scan. An absent header and an empty one
// look the same here; has_header tells them apart.
std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return {};
}

bool RecordedRequest::has_header(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& kv) { return iequals(kv.first, name); });
}

Reply Reply::text(std::string body, int status) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.content_type = "text/plain";
  return r;
}
Reply Reply::json(std::string body, int status) {
  Reply r = text(std::move(body), status);
  r.content_type = "application/json";
  return r;
}
Reply Reply::bytes(std::string body) {
  Reply r;
  r.body = std::move(body);
  return r;
}
Reply Reply::redirect(std::string location, int status) {
  Reply r;
  r.status = status;
  r.headers.emplace_back("Location", std::move(location));
  return r;
}
Reply Reply::status_only(int status) {
  Reply r;
  r.status = status;
  return r;
}

// Held by shared_ptr, with copies in the request handlers and body providers, so it lasts as long
// as any of them. The two counters are atomic and are changed without the mutex.
struct TestHttpServer::State {
  mutable std::mutex mu;
  std::condition_variable released_cv;
  bool released = false;
  std::map<std::string, Handler, std::less<>> routes;
  Handler fallback = [](const RecordedRequest&) { return Reply::text("not found", 404); };
  std::vector<RecordedRequest> log;
  std::atomic<std::size_t> in_flight{0};
  std::atomic<std::size_t> peak{0};

  // Waits for `d`, or until released; returns false when released.
  bool wait(std::chrono::milliseconds d) {
    std::unique_lock lock(mu);
    // `released` is never reset, so after stop each later wait returns false at once.
    return !released_cv.wait_for(lock, d, [&] { return released; });
  }
  void wait_released() {
    std::unique_lock lock(mu);
    released_cv.wait(lock, [&] { return released; });
  }
};

TestHttpServer::TestHttpServer() : server_(std::make_unique<httplib::Server>()), state_(std::make_shared<State>()) {
  start();
}

TestHttpServer::TestHttpServer(const TestCertificate& certificate)
    : server_(std::make_unique<httplib::SSLServer>(certificate.cert_file.c_str(), certificate.key_file.c_str())),
      tls_(true),
      state_(std::make_shared<State>()) {
  if (!server_->is_valid()) throw std::runtime_error("test server: cannot load the test certificate");
  start();
}

// Settings and handlers are in place before the port is bound, and the function returns only once
// the server runs, so a test can connect right after construction.
void TestHttpServer::start() {
  auto& srv = *server_;
  // A worker stays with its connection while that is kept alive, so the pool size limits how many
  // connections are served at once, stalled ones included.
  srv.new_task_queue = [] { return new httplib::ThreadPool(64); };
  srv.set_tcp_nodelay(true);
  // High enough that the server does not close a connection for its request count, which would
  // disturb tests that count connections.
  srv.set_keep_alive_max_count(1'000'000);
  srv.set_keep_alive_timeout(30);
  srv.set_read_timeout(30, 0);
  srv.set_write_timeout(30, 0);

  auto state = state_;
  auto handle = [state](const httplib::Request& req, httplib::Response& res) {
    // The library would slice the body for a Range itself; this server decides.
    const_cast<httplib::Request&>(req).ranges.clear();

    std::size_t now = ++state->in_flight;
    std::size_t seen = state->peak.load();
    // Raises the peak to `now` unless another thread has stored a higher value. A failed exchange
    // reloads `seen`, so the comparison is made again with the fresh value.
    while (now > seen && !state->peak.compare_exchange_weak(seen, now)) {
    }
    // Leaves the count on each return path. A streamed body is sent after this handler has
    // returned, so that time is not counted as in flight.
    struct Leave {
      State* s;
      ~Leave() { --s->in_flight; }
    } leave{state.get()};

    RecordedRequest rec;
    rec.method = req.method;
    rec.version = req.version;
    rec.path = req.path;
    rec.target = req.target;
    auto q = req.target.find('?');
    if (q != std::string::npos) rec.query = req.target.substr(q + 1);
    for (const auto& [k, v] : req.headers) rec.headers.emplace(k, v);
    rec.body = req.body;
    rec.remote_port = req.remote_port;

    Handler handler;
    {
      // The handler is copied under the lock but called after it is released, so a slow one does
      // not block other requests and one may itself call on() or requests().
      std::lock_guard lock(state->mu);
      state->log.push_back(rec);
      auto it = state->routes.find(rec.path);
      handler = it != state->routes.end() ? it->second : state->fallback;
    }
    Reply reply = handler(rec);

    if (reply.delay.count() > 0 && !state->wait(reply.delay)) {
      res.status = 503;
      return;
    }
    if (reply.stall == Reply::Stall::before_headers) {
      state->wait_released();
      res.status = 503;
      return;
    }

    res.status = reply.status;
    for (const auto& [k, v] : reply.headers) res.set_header(k, v);

    std::string body = std::move(reply.body);
    std::string range = req.get_header_value("Range");
    // Only a scripted 200 is cut to a range; other statuses go out as they were given.
    if (reply.honour_range && reply.status == 200 && !range.empty()) {
      if (auto r = parse_range(range)) {
        const std::size_t size = body.size();
        // With 10 bytes, "bytes=10-" gets 416. An empty body also ends here for any start, which
        // keeps size - 1 below from wrapping.
        if (r->first >= size) {
          res.status = 416;
          res.set_header("Content-Range", "bytes */" + std::to_string(size));
          body.clear();
        } else {
          // An open or too large end becomes the last byte: for 10 bytes, "4-" gives 4 to 9, six
          // bytes, and "2-99" gives 2 to 9.
          std::size_t last = std::min(r->second.value_or(size - 1), size - 1);
          res.status = 206;
          res.set_header("Content-Range", "bytes " + std::to_string(r->first) + "-" + std::to_string(last) + "/" +
                                              std::to_string(size));
          body = body.substr(r->first, last - r->first + 1);
        }
      }
    }

    // A paced body goes out piece by piece; an empty one (a 416's) at once.
    const bool streamed =
        !body.empty() && (reply.stall == Reply::Stall::after_bytes || reply.chunk_size > 0 || reply.cut_after);
    if (!streamed) {
      if (!body.empty() || res.status == 200 || res.status == 206) res.set_content(body, reply.content_type.c_str());
      return;
    }
    // The provider runs after this handler has returned, so it must own the body, the reply
    // settings and the state.
    auto shared_body = std::make_shared<std::string>(std::move(body));
    const std::size_t total = shared_body->size();
    res.set_content_provider(
        total, reply.content_type.c_str(),
        [state, shared_body, reply](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          // Each call sends one piece, and the library calls again with a higher offset until
          // `total` is reached. The limits below can only shrink n. Returning false breaks off the
          // answer, so the client gets fewer bytes than the declared length.
          std::size_t n = length;
          if (reply.chunk_size > 0) {
            n = std::min(n, reply.chunk_size);
            if (reply.chunk_delay.count() > 0 && !state->wait(reply.chunk_delay)) return false;
          }
          if (reply.cut_after) {
            // A cut_after of 0 ends the answer before any body byte; one beyond the body's size
            // has no effect.
            if (offset >= *reply.cut_after) return false;
            n = std::min(n, *reply.cut_after - offset);
          }
          if (reply.stall == Reply::Stall::after_bytes) {
            // With stall_after 100 and a body of 1000, the first call sends 100 bytes and the
            // next, at offset 100, hangs until stop.
            if (offset >= reply.stall_after) {
              state->wait_released();
              return false;
            }
            n = std::min(n, reply.stall_after - offset);
          }
          return sink.write(shared_body->data() + offset, n);
        });
  };
  srv.Get(".*", handle);
  srv.Post(".*", handle);
  srv.Put(".*", handle);
  srv.Delete(".*", handle);
  srv.Patch(".*", handle);

  // The library listens with a backlog of 5, which drops bursts of connections for a
  // second; the listening socket is kept here to listen again with a deeper queue.
  int listen_fd = -1;
  // Called while bind_to_any_port creates the socket, so listen_fd is set before the listen call
  // below. It replaces the library's own socket options.
  srv.set_socket_options([&listen_fd](socket_t fd) {
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listen_fd = fd;
  });
  port_ = srv.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server: cannot bind to 127.0.0.1");
  ::listen(listen_fd, 512);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestHttpServer::~TestHttpServer() { stop(); }

std::string TestHttpServer::base_url() const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}
std::string TestHttpServer::url(std::string_view path) const { return base_url() + std::string(path); }

void TestHttpServer::on(std::string path, Reply reply) {
  on(std::move(path), [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void TestHttpServer::on(std::string path, Handler handler) {
  std::lock_guard lock(state_->mu);
  state_->routes[std::move(path)] = std::move(handler);
}

void TestHttpServer::otherwise(Handler handler) {
  std::lock_guard lock(state_->mu);
  state_->fallback = std::move(handler);
}

std::vector<RecordedRequest> TestHttpServer::requests() const {
  std::lock_guard lock(state_->mu);
  return state_->log;
}

// Compares the path without its query, so "/a?n=1" counts for "/a".
std::size_t TestHttpServer::count(std::string_view path) const {
  std::lock_guard lock(state_->mu);
  return static_cast<std::size_t>(
      std::count_if(state_->log.begin(), state_->log.end(), [&](const RecordedRequest& r) { return r.path == path; }));
}

// Tells connections apart by the client's port, among logged requests only, so clear_log resets
// this number too.
std::size_t TestHttpServer::connections() const {
  std::lock_guard lock(state_->mu);
  std::set<int> ports;
  for (const auto& r : state_->log) ports.insert(r.remote_port);
  return ports.size();
}

std::size_t TestHttpServer::peak_in_flight() const { return state_->peak.load(); }

void TestHttpServer::clear_log() {
  std::lock_guard lock(state_->mu);
  state_->log.clear();
  // Requests still running stay counted, so the peak restarts from them and not from zero.
  state_->peak = state_->in_flight.load();
}

// The flag is set under the mutex so that no waiter misses it, and before the server stops,
// because stopping waits for workers that may be stalled. A second call does no harm: the thread
// is joined only while joinable.
void TestHttpServer::stop() {
  {
    std::lock_guard lock(state_->mu);
    state_->released = true;
  }
  state_->released_cv.notify_all();
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace orv::test
