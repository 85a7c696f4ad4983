#pragma once
// The settings of the one HTTP client of the process.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#ifndef ORVIKAN_CONTACT_EMAIL
#define ORVIKAN_CONTACT_EMAIL "orvikan@users.noreply.github.com"
#endif

namespace orv::core::http {

// "Orvikan/0.0.1 (<contact address>)", sent with every request.
inline std::string default_user_agent() { return "Orvikan/0.0.1 (" ORVIKAN_CONTACT_EMAIL ")"; }

struct ClientSettings {
  std::string user_agent = default_user_agent();
  // Time allowed for the connection (name lookup, TCP and TLS) to be made.
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  // A transfer fails when fewer than stall_min_bytes move (sent or received) within
  // stall_timeout, waiting for the answer included. One that keeps moving has no limit.
  std::chrono::milliseconds stall_timeout{std::chrono::seconds(60)};
  long stall_min_bytes = 1;
  long max_redirects = 10;
  // Idle connections older than this are not reused.
  std::chrono::seconds idle_connection_age{90};
  // Transfer handles kept for reuse when idle; each keeps its own connections.
  std::size_t max_idle_handles = 16;
  // The largest body send() reads into memory, far above any manifest, version file,
  // index or catalogue answer; a larger one fails before it is held. Streams have none.
  std::uint64_t max_body_bytes = 64ull << 20;
  // A PEM file of certificates trusted beside the system's, for tests that serve https
  // with a certificate of their own. Empty in the program.
  std::string extra_ca_file;
};

}  // namespace orv::core::http
