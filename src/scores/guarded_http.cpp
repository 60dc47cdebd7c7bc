/*
 * Carries each accepted connection of the HTTP server from its first request until it is closed.
 * process_and_close_socket makes one DeadlineStream for the connection, waits for bytes, starts
 * the request's deadline and lets the library parse and answer through the stream. Bytes received
 * past the end of one request stay in the stream's buffer for the next, so the stream has to last
 * as long as the connection.
 */
#include "scores/guarded_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vorpax {

namespace {

using Clock = std::chrono::steady_clock;

// A poll waits at most this long, so that a connection sees the server stop.
constexpr std::chrono::milliseconds kPollSlice{100};

void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

// The connection's socket, read through a buffer. Reads end at the request's
// deadline; writes each wait at most the I/O timeout.
class DeadlineStream final : public httplib::Stream {
 public:
  DeadlineStream(int fd, const ConnectionLimits& limits) : fd_(fd), limits_(limits) {}

  // Has to come before a request's first read: the deadline begins as the clock's zero point, and
  // readWait turns a deadline already past into no wait.
  void startRequest() { deadline_ = Clock::now() + limits_.requestTime; }
  bool buffered() const { return begin_ < end_; }

  bool is_readable() const override { return buffered() || waitFor(POLLIN, readWait()); }
  bool is_writable() const override { return waitFor(POLLOUT, limits_.ioTimeout); }

  ssize_t read(char* ptr, size_t size) override {
    if (!buffered()) {
      if (!waitFor(POLLIN, readWait())) return -1;
      ssize_t got;
      do {
        got = ::recv(fd_, buffer_, sizeof buffer_, 0);
      } while (got < 0 && errno == EINTR);
      // Zero means that the peer has closed its side, a negative count that recv failed; both go
      // to the caller and leave the buffer empty.
      if (got <= 0) return got;
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
    }
    const std::size_t count = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_ + begin_, count);
    begin_ += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!waitFor(POLLOUT, limits_.ioTimeout)) return -1;
    ssize_t sent;
    do {
      // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE would
      // by default end the whole process.
      sent = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      addressOf(address, ip, port);
    }
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      addressOf(address, ip, port);
    }
  }
  socket_t socket() const override { return fd_; }

  // Waits until the socket is ready for `events`, at most `wait`.
  bool waitFor(short events, std::chrono::milliseconds wait) const {
    pollfd entry{fd_, events, 0};
    int ready;
    do {
      ready = ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(wait.count(), 0)));
    } while (ready < 0 && errno == EINTR);
    // poll also counts a hang-up or an error as ready; the recv or send that follows then reports
    // it.
    return ready > 0;
  }

 private:
  // The I/O timeout, or less when the request's deadline comes first.
  std::chrono::milliseconds readWait() const {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    // With the default limits, a read 7 seconds into a request waits at most 3 seconds instead of
    // 5, and one past 10 seconds waits 0.
    return std::max(std::chrono::milliseconds(0), std::min(left, limits_.ioTimeout));
  }

  int fd_;
  const ConnectionLimits& limits_;
  Clock::time_point deadline_{};
  char buffer_[4096];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace

void GuardedHttpServer::widenBacklog(int backlog) {
  ::listen(svr_sock_, backlog);
}

bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
  DeadlineStream stream(sock, limits_);
  bool served = false;
  for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
    // Idle between requests: closed after keepAlive, or when the server stops.
    const auto idleEnd = Clock::now() + limits_.keepAlive;
    // poll cannot see bytes already moved into the buffer, so a request that came along with the
    // one before it would wait here for nothing.
    bool ready = stream.buffered();
    while (!ready && svr_sock_ != INVALID_SOCKET && Clock::now() < idleEnd) {
      ready = stream.waitFor(POLLIN, kPollSlice);
    }
    if (!ready || svr_sock_ == INVALID_SOCKET) break;
    stream.startRequest();
    bool closed = false;
    // On the last request allowed, left == 1 tells the library to close the connection after the
    // answer.
    served = process_request(stream, left == 1, closed, nullptr);
    if (!served || closed) break;
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return served;
}

}  // namespace vorpax
