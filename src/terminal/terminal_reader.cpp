#include "terminal/terminal_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <system_error>

#include "terminal/terminal_restore.h"

namespace vorpax {
namespace {

// Not the number of any signal.
constexpr char kWakeStop = 'q';
static_assert(kWakeStop >= NSIG);

}  // namespace

TerminalReader::TerminalReader(int fd, KeySink& keys, ReaderHandlers handlers)
    : fd_(fd), keys_(keys), handlers_(std::move(handlers)) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "input wake pipe");
  }
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];
  setSignalWakeFd(wakeWrite_);
  OutsideSignalsBlocked blocked;  // inherited by the thread
  thread_ = std::thread([this] { run(); });
}

TerminalReader::~TerminalReader() {
  stop();
}

void TerminalReader::stop() {
  if (thread_.joinable()) {
    char byte = kWakeStop;
    [[maybe_unused]] ssize_t n = ::write(wakeWrite_, &byte, 1);
    thread_.join();
  }
  if (wakeWrite_ >= 0) {
    setSignalWakeFd(-1);
    takeWakeBytes();  // a signal passed on while the thread ended is acted on here
    ::close(wakeWrite_);
    ::close(wakeRead_);
    wakeWrite_ = wakeRead_ = -1;
  }
}

void TerminalReader::deliver() {
  if (acceptingKeys_.load()) {
    for (const KeyEvent& key : keyBuffer_)
      keys_.keyDown(key);
  }
  if (handlers_.reply) {
    for (const TerminalReply& reply : replyBuffer_)
      handlers_.reply(reply);
  }
  keyBuffer_.clear();
  replyBuffer_.clear();
}

bool TerminalReader::takeWakeBytes() {
  std::array<char, 64> bytes;
  ssize_t n;
  bool keepGoing = true;
  while ((n = ::read(wakeRead_, bytes.data(), bytes.size())) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      // Every byte but the stop is the number of a signal.
      const int signal = static_cast<unsigned char>(bytes[i]);
      if (bytes[i] == kWakeStop) {
        keepGoing = false;
      } else if (signal == SIGWINCH) {
        if (handlers_.resized) handlers_.resized();
      } else if (isOutsideSignal(signal) && handlers_.signalled) {
        handlers_.signalled(signal);
      }
    }
  }
  return keepGoing;
}

void TerminalReader::run() {
  readUntilDone();
  // From here on the handlers act themselves; what they passed on meanwhile is
  // acted on now.
  setSignalWakeFd(-1);
  takeWakeBytes();
}

void TerminalReader::readUntilDone() {
  std::array<std::uint8_t, 4096> bytes;
  for (;;) {
    std::array<pollfd, 2> fds{{{fd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}}};
    // While an ESC (or a sequence begun) waits, a pause of kEscapeTimeout decides it.
    const int timeout = hasPending(decoder_) ? static_cast<int>(kEscapeTimeout.count()) : -1;
    int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (ready == 0) {
      flushPending(decoder_, keyBuffer_);
      deliver();
      continue;
    }
    if (fds[1].revents != 0 && !takeWakeBytes()) return;
    if (fds[0].revents == 0) continue;
    ssize_t n = ::read(fd_, bytes.data(), bytes.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      if (handlers_.hungUp) handlers_.hungUp();
      return;
    }
    feedBytes(decoder_, std::span(bytes.data(), static_cast<std::size_t>(n)), keyBuffer_,
              replyBuffer_);
    deliver();
  }
}

}  // namespace vorpax
