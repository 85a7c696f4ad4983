#pragma once
// A small, fast keep-alive HTTP/1.1 file server on plain sockets, for the benchmarks:
// one thread per connection, bodies served straight from memory the caller owns. Every
// request is answered as a GET, whatever its method; "Range: bytes=N-" gets 206 or 416.

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orv::test {

class FileServer {
 public:
  // The body for a path, or nothing for 404. Called from many threads at once; the
  // bytes must stay valid while the server runs.
  using Lookup = std::function<std::optional<std::string_view>(std::string_view path)>;

  explicit FileServer(Lookup lookup);  // listens on 127.0.0.1 with a port the system picks
  ~FileServer();
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  int port() const { return port_; }
  std::string url(std::string_view path) const;

  std::size_t requests() const { return requests_.load(); }
  std::size_t connections() const { return connections_.load(); }
  std::size_t peak_in_flight() const { return peak_.load(); }

  void stop();  // closes every connection; called by the destructor

 private:
  void accept_loop();
  void serve(int fd);
  bool answer(int fd, std::string_view head);

  Lookup lookup_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> requests_{0}, connections_{0}, in_flight_{0}, peak_{0};
  std::mutex mu_;
  std::vector<int> open_fds_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace orv::test
