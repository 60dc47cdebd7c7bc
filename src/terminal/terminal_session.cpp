#include "terminal/terminal_session.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "terminal/terminal_probe.h"
#include "terminal/terminal_render.h"
#include "terminal/terminal_restore.h"

namespace vorpax {

termios rawModeOf(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

std::unique_ptr<TerminalSession> TerminalSession::open(std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "vorpax must be run in a terminal: standard input and output are not one";
    return nullptr;
  }
  // A descriptor of our own (close-on-exec) where the system gives one, so that
  // the hand-over to another program gets the standard descriptors untouched.
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  bool owns = fd >= 0;
  if (!owns) fd = STDIN_FILENO;
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) {
    if (owns) ::close(fd);
    error = "vorpax cannot read the terminal's settings";
    return nullptr;
  }
  const termios raw = rawModeOf(saved);
  const int output = owns ? fd : STDOUT_FILENO;
  std::unique_ptr<TerminalSession> session(new TerminalSession(fd, owns, output));
  armTerminalRestore(fd, output, saved, raw);
  installTerminalHandlers();
  tcsetattr(fd, TCSAFLUSH, &raw);
  session->write(kTerminalEnter);
  return session;
}

TerminalSession::TerminalSession(int ttyFd, bool ownsFd, int outputFd)
    : ttyFd_(ttyFd), ownsFd_(ownsFd), outputFd_(outputFd) {}

TerminalSession::~TerminalSession() {
  leave();
  if (ownsFd_) ::close(ttyFd_);
}

TerminalSize TerminalSession::size() const {
  winsize ws{};
  if (ioctl(outputFd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
    return TerminalSize{};  // a terminal that does not say: the PC's own size
  }
  return TerminalSize{ws.ws_row, ws.ws_col};
}

void TerminalSession::write(std::string_view bytes) {
  std::lock_guard lock(writeMutex_);
  while (!bytes.empty() && terminalChanged()) {
    ssize_t n = ::write(outputFd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // the terminal is gone; the hang-up ends the program
    }
  }
}

void TerminalSession::pushKeyboardFlags() {
  noteKeyboardFlagsPushed();
  write(kKeyboardFlagsPush);
}

void TerminalSession::leave() {
  std::unique_lock lock(writeMutex_, std::defer_lock);
  // Never in the middle of a frame, unless the frame cannot end.
  [[maybe_unused]] const bool owned = lock.try_lock_for(kWriterWait);
  restoreTerminal();
}

bool TerminalSession::takeSignal(int signal) {
  std::unique_lock lock(writeMutex_, std::defer_lock);
  // Between two frames, unless the frame cannot end: the terminal is put back
  // regardless after kWriterWait.
  [[maybe_unused]] const bool owned = lock.try_lock_for(kWriterWait);
  switch (signal) {
    case SIGWINCH:
      return false;
    case SIGCONT:
      return enterAgain();
    case SIGTSTP:
      suspendTerminal();
      if (lock.owns_lock()) lock.unlock();  // the writer may go on once continued
      stopBySignal();
      return false;
    default:
      restoreTerminal();
      endBySignal(signal);
  }
}

}  // namespace vorpax
