#pragma once
// A loopback HTTP server for tests: scripted answers per path, a log of every request,
// and the peak number of requests in flight. Plain http, or https with a test
// certificate (support/test_certificate.hpp).

#include "support/test_certificate.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib { class Server; }

namespace orv::test {

struct RecordedRequest {
  std::string method;
  std::string version;  // "HTTP/1.1"
  std::string path;    // percent-decoded, as routes are matched
  std::string target;  // path and query exactly as sent
  std::string query;   // raw query string, without '?'
  std::multimap<std::string, std::string> headers;  // names as sent
  std::string body;
  int remote_port = 0;

  // Header value by case-insensitive name, or empty.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
};

struct Reply {
  enum class Stall { none, before_headers, after_bytes };

  int status = 200;
  std::string body;
  std::string content_type = "application/octet-stream";
  std::vector<std::pair<std::string, std::string>> headers;

  std::chrono::milliseconds delay{0};  // wait before answering
  bool honour_range = true;            // answer Range with 206/416; false sends the whole body
  Stall stall = Stall::none;           // hang until stop() releases it
  std::size_t stall_after = 0;         // with Stall::after_bytes: bytes sent before hanging
  std::size_t chunk_size = 0;          // >0: send the body in pieces of this size ...
  std::chrono::milliseconds chunk_delay{0};  // ... waiting this long before each piece
  std::optional<std::size_t> cut_after;  // close the connection after this many body bytes

  static Reply text(std::string body, int status = 200);
  static Reply json(std::string body, int status = 200);
  static Reply bytes(std::string body);
  static Reply redirect(std::string location, int status = 302);
  static Reply status_only(int status);
};

using Handler = std::function<Reply(const RecordedRequest&)>;

class TestHttpServer {
 public:
  TestHttpServer();  // listens on 127.0.0.1 with a port the system picks
  // The same over TLS with `certificate`; addresses start with "https://".
  explicit TestHttpServer(const TestCertificate& certificate);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  int port() const { return port_; }
  std::string base_url() const;                 // http(s)://127.0.0.1:PORT
  std::string url(std::string_view path) const;  // base_url() + path

  // Answers for an exact path (any method). A later call for the same path replaces it.
  void on(std::string path, Reply reply);
  void on(std::string path, Handler handler);
  // Answer for every path without its own; the default is 404.
  void otherwise(Handler handler);

  std::vector<RecordedRequest> requests() const;
  std::size_t count(std::string_view path) const;  // requests seen for a path
  std::size_t connections() const;                 // distinct client connections seen
  std::size_t peak_in_flight() const;
  void clear_log();

  // Releases every stalled answer and stops listening. Called by the destructor.
  void stop();

 private:
  struct State;
  void start();

  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  std::shared_ptr<State> state_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace orv::test
