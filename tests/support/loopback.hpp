#pragma once
// The IPv4 loopback address 127.0.0.1 with a port (0: any free port, for bind).

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>

namespace orv::test {

inline sockaddr_in loopback_address(int port = 0) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  return a;
}

}  // namespace orv::test
