/*
 * Answers HTTP requests over loopback sockets: the accept thread starts a serving thread for each
 * connection, which cuts request heads out of a buffer, resolves the path through the caller's
 * lookup and sends header and body in one gathered write. The lock guards the list of open sockets
 * and the list of threads, while the counters are atomics and need no lock. Shutdown runs in a
 * fixed order: wake and join the acceptor first, so that no connection can be added, then wake the
 * serving threads and join them.
 */
#include "support/file_server.hpp"

#include "support/loopback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <stdexcept>

namespace orv::test {

namespace {

// Repeats writev until all is sent, since a socket may take only part of it. The entries are
// changed in place: with 100 and 50 bytes queued and 120 written, the first is skipped and the
// second moves on by 20, leaving 30.
bool write_all(int fd, iovec* iov, int count) {
  while (count > 0) {
    ssize_t n = ::writev(fd, iov, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    auto left = static_cast<std::size_t>(n);
    while (count > 0 && left >= iov->iov_len) {
      left -= iov->iov_len;
      ++iov;
      --count;
    }
    if (count > 0) {
      iov->iov_base = static_cast<char*>(iov->iov_base) + left;
      iov->iov_len -= left;
    }
  }
  return true;
}

// The value of header `name` in a request head, or empty.
std::string_view header_value(std::string_view head, std::string_view name) {
  // Starting at the first line break skips the request line, so only header lines are compared.
  std::size_t pos = head.find("\r\n");
  while (pos != std::string_view::npos && pos + 2 < head.size()) {
    const std::size_t start = pos + 2;
    const std::size_t end = head.find("\r\n", start);
    std::string_view line = head.substr(start, end == std::string_view::npos ? head.npos : end - start);
    // The length test comes first because it makes the index for the colon valid. Names compare
    // without regard to case, as HTTP requires.
    if (line.size() > name.size() && line[name.size()] == ':' && strncasecmp(line.data(), name.data(), name.size()) == 0) {
      line.remove_prefix(name.size() + 1);
      while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
      return line;
    }
    pos = end;
  }
  return {};
}

}  // namespace

FileServer::FileServer(Lookup lookup) : lookup_(std::move(lookup)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a = loopback_address();
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_fd_, 512) != 0)
    throw std::runtime_error("file server: cannot listen on 127.0.0.1");
  // Reads back the port the system chose, which url() needs.
  socklen_t len = sizeof a;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

FileServer::~FileServer() { stop(); }

std::string FileServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void FileServer::stop() {
  // Only the first call does the work, so the destructor may follow an explicit stop().
  if (stopping_.exchange(true)) return;
  ::shutdown(listen_fd_, SHUT_RDWR);
  // The listening socket is closed only after this join, so its number can't be reused while the
  // acceptor still calls accept4 on it.
  if (acceptor_.joinable()) acceptor_.join();
  ::close(listen_fd_);
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mu_);
    // Shutdown wakes a thread blocked in recv but leaves the closing to serve(), which owns the
    // descriptor.
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    // The threads are moved out and joined without the lock, because each one takes it on its way
    // out and would otherwise deadlock with this call.
    threads = std::move(threads_);
  }
  for (auto& t : threads) t.join();
}

void FileServer::accept_loop() {
  while (!stopping_) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    ++connections_;
    std::lock_guard lock(mu_);
    // Checked again under the lock, as stop() may have begun since the accept returned.
    if (stopping_) {
      ::close(fd);
      return;
    }
    open_fds_.push_back(fd);
    threads_.emplace_back([this, fd] { serve(fd); });
  }
}

void FileServer::serve(int fd) {
  std::string buf;
  buf.reserve(16 * 1024);
  char chunk[16 * 1024];
  while (true) {
    const std::size_t end = buf.find("\r\n\r\n");
    if (end == std::string::npos) {
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      buf.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    // The head keeps the line break of its last line but not the blank line: for "GET /a HTTP/1.1"
    // alone, end is 15, the head is 17 bytes and 19 are erased. The erase must follow the answer,
    // which reads views into the buffer. Bytes beyond it stay for the next request.
    const bool ok = answer(fd, std::string_view(buf).substr(0, end + 2));
    buf.erase(0, end + 4);
    if (!ok) break;
  }
  // Removing and closing under one lock keeps stop() from shutting down a number that has been
  // reused.
  std::lock_guard lock(mu_);
  open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
  ::close(fd);
}

bool FileServer::answer(int fd, std::string_view head) {
  const std::size_t now = ++in_flight_;
  std::size_t seen = peak_.load();
  // Raises the peak only if this count is higher; a failed exchange reloads seen, so the test
  // repeats against the newest value.
  while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
  }
  ++requests_;
  // Lowers the in-flight count on every way out, also when the lookup throws.
  struct Leave {
    std::atomic<std::size_t>& n;
    ~Leave() { --n; }
  } leave{in_flight_};

  const std::size_t sp1 = head.find(' ');
  const std::size_t sp2 = head.find(' ', sp1 + 1);
  std::string_view target = head.substr(sp1 + 1, sp2 - sp1 - 1);
  target = target.substr(0, target.find('?'));
  const std::optional<std::string_view> body = lookup_(target);

  std::string out;
  std::string_view send;
  if (!body) {
    out = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
  } else {
    std::size_t from = 0;
    const std::string_view range = header_value(head, "Range");
    // Without digits after the equals sign, as in "bytes=-500", from stays 0 and the whole body is
    // sent.
    if (range.starts_with("bytes=")) std::from_chars(range.data() + 6, range.data() + range.size(), from);
    const std::size_t size = body->size();
    // Testing for a start above 0 lets "bytes=0-" on an empty body end as a plain 200.
    if (from > 0 && from >= size) {
      out = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(size) +
            "\r\nContent-Length: 0\r\n\r\n";
    } else if (from > 0) {
      // For 1000 bytes and a start of 400 this sends 600 bytes, labelled "bytes 400-999/1000".
      send = body->substr(from);
      out = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
            std::to_string(size - 1) + "/" + std::to_string(size) + "\r\nContent-Length: " +
            std::to_string(send.size()) + "\r\n\r\n";
    } else {
      send = *body;
      out = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(size) +
            "\r\n\r\n";
    }
  }
  // The body goes out from the caller's memory without a copy; the const_cast only fits the iovec
  // type, as writev doesn't modify the data.
  iovec iov[2] = {{out.data(), out.size()}, {const_cast<char*>(send.data()), send.size()}};
  return write_all(fd, iov, send.empty() ? 1 : 2);
}

}  // namespace orv::test
