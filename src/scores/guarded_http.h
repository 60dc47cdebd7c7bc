#pragma once
// cpp-httplib's server with each connection's socket in its own hands: every
// request must arrive whole (its line, headers and body) within a time of
// its own, however slowly its bytes trickle in, and the listen backlog is
// widened past the library's 5.

#include <httplib.h>

#include <chrono>

namespace vorpax {

struct ConnectionLimits {
  std::chrono::milliseconds ioTimeout{5000};      // one read or write waits this long
  std::chrono::milliseconds requestTime{10'000};  // one request arrives whole in this
  std::chrono::milliseconds keepAlive{5000};      // an idle connection is closed after this
};

class GuardedHttpServer final : public httplib::Server {
 public:
  explicit GuardedHttpServer(const ConnectionLimits& limits) : limits_(limits) {}
  // Connections coming together past the backlog wait a second for their SYN
  // to be sent again: listening again on the bound socket widens it.
  void widenBacklog(int backlog);

 private:
  bool process_and_close_socket(socket_t sock) override;

  ConnectionLimits limits_;
};

}  // namespace vorpax
