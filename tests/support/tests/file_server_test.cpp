/*
 * Tests FileServer through a raw socket client, so that status lines and headers are compared as
 * the exact bytes received. One client sends four requests in turn over a single connection: a
 * whole file, a range, a range past the end and an unknown path. The server's counters are then
 * checked against that sequence.
 */
#include "support/file_server.hpp"

#include "support/loopback.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace orv::test {
namespace {

// One kept-alive connection that sends a request and reads one whole answer.
class Client {
 public:
  explicit Client(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = test::loopback_address(port);
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  ~Client() { ::close(fd_); }

  // Reads until the headers and Content-Length bytes of body are in, then returns just that
  // answer, leaving the connection ready for the next request. If the peer closes or recv fails,
  // it returns what has arrived so far.
  std::string get(const std::string& path, const std::string& extra = "") {
    const std::string req = "GET " + path + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n";
    EXPECT_EQ(::send(fd_, req.data(), req.size(), 0), static_cast<ssize_t>(req.size()));
    std::string in;
    char buf[4096];
    while (true) {
      const auto head_end = in.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        const auto cl = in.find("Content-Length: ");
        // "Content-Length: " is 16 characters long, and stoul stops at the line end after the
        // digits.
        const std::size_t len = std::stoul(in.substr(cl + 16));
        if (in.size() >= head_end + 4 + len) return in.substr(0, head_end + 4 + len);
      }
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return in;
      in.append(buf, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_ = -1;
};

TEST(FileServer, AnswersWholeFilesRangesAndMissesOnOneConnection) {
  const std::string body = "0123456789";
  // The lookup hands out a view into `body`, which is declared first and so outlives the server.
  FileServer server([&](std::string_view p) -> std::optional<std::string_view> {
    if (p == "/f") return std::string_view(body);
    return std::nullopt;
  });
  Client c(server.port());
  // The query must be dropped before the lookup, which knows only "/f".
  const std::string whole = c.get("/f?x=1");
  EXPECT_EQ(whole.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_NE(whole.find("Content-Length: 10\r\n"), std::string::npos);
  EXPECT_EQ(whole.substr(whole.size() - 10), body);

  const std::string part = c.get("/f", "Range: bytes=4-\r\n");
  EXPECT_EQ(part.rfind("HTTP/1.1 206 Partial Content\r\n", 0), 0u);
  EXPECT_NE(part.find("Content-Range: bytes 4-9/10\r\n"), std::string::npos);
  EXPECT_EQ(part.substr(part.size() - 6), "456789");

  // Offset 10 is one past the last byte of a 10-byte file. The lower-case name checks that header
  // names match in any case.
  EXPECT_EQ(c.get("/f", "range: bytes=10-\r\n").rfind("HTTP/1.1 416 Range Not Satisfiable\r\n", 0), 0u);
  EXPECT_EQ(c.get("/nothing").rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u);
  EXPECT_EQ(server.requests(), 4u);
  EXPECT_EQ(server.connections(), 1u);
  // The client waits for each answer before sending again, so two requests never overlap.
  EXPECT_EQ(server.peak_in_flight(), 1u);
}

}  // namespace
}  // namespace orv::test
