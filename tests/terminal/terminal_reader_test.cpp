// The input thread over a pseudo-terminal: what is typed into the master
// reaches the keyboard, in order; a lone ESC becomes Escape once the escape
// timeout has passed; the terminal's replies go to their handler and never to
// the keys; a resize and the other outside signals reach their handlers on the
// reader's thread; the end of input is a hang-up; stop() ends the thread.

#include "terminal/terminal_reader.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pc/key_codes.h"
#include "terminal/pty_child.h"
#include "terminal/terminal_restore.h"

namespace vorpax {
namespace {

using namespace std::chrono_literals;

// Both sides of a pseudo-terminal whose slave side is raw, as the game's is.
struct PtyPair {
  PtyPair() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
      throw std::runtime_error("openpty");
    termios modes{};
    tcgetattr(slave, &modes);
    cfmakeraw(&modes);
    tcsetattr(slave, TCSANOW, &modes);
  }
  ~PtyPair() {
    closeMaster();
    ::close(slave);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  void type(std::string_view bytes) const {
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void closeMaster() {
    if (master >= 0) ::close(master);
    master = -1;
  }

  int master = -1;
  int slave = -1;
};

// What the reader delivered, waited for from the test's thread.
class Delivered final : public KeySink {
 public:
  void keyDown(const KeyEvent& event) override {
    {
      std::lock_guard lock(mutex_);
      keys_.push_back(event);
    }
    changed_.notify_all();
  }
  ReaderHandlers handlers() {
    ReaderHandlers h;
    h.reply = [this](const TerminalReply& reply) {
      {
        std::lock_guard lock(mutex_);
        replies_.push_back(reply);
      }
      changed_.notify_all();
    };
    h.hungUp = [this] {
      {
        std::lock_guard lock(mutex_);
        hungUp_ = true;
      }
      changed_.notify_all();
    };
    return h;
  }

  // Waits until `count` keys (and `replyCount` replies) came; false after 10 s.
  bool waitFor(std::size_t count, std::size_t replyCount = 0) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(
        lock, 10s, [&] { return keys_.size() >= count && replies_.size() >= replyCount; });
  }
  bool waitForHangUp() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return hungUp_; });
  }
  std::vector<KeyEvent> keys() {
    std::lock_guard lock(mutex_);
    return keys_;
  }
  std::vector<TerminalReply> replies() {
    std::lock_guard lock(mutex_);
    return replies_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<KeyEvent> keys_;
  std::vector<TerminalReply> replies_;
  bool hungUp_ = false;
};

// The keys the decoder makes of the bytes when nothing more follows them.
std::vector<KeyEvent> decoded(std::string_view bytes) {
  TerminalInputDecoder decoder;
  std::vector<KeyEvent> keys;
  std::vector<TerminalReply> replies;
  feedBytes(decoder, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
            keys, replies);
  flushPending(decoder, keys);
  return keys;
}

TEST(TerminalReader, DeliversTheKeysTypedInOrder) {
  PtyPair pty;
  Delivered delivered;
  TerminalReader reader(pty.slave, delivered, delivered.handlers());
  reader.acceptKeys();
  const std::string_view typed = "ab\x1b[A\x1bOP\r9";  // a, b, Up, F1, Enter, 9
  const std::vector<KeyEvent> expected = decoded(typed);
  ASSERT_EQ(expected.size(), 6u);
  pty.type(typed);
  ASSERT_TRUE(delivered.waitFor(expected.size()));
  EXPECT_EQ(delivered.keys(), expected);
}

TEST(TerminalReader, MakesALoneEscapeTheEscapeKeyOnceTheTimeoutPasses) {
  PtyPair pty;
  Delivered delivered;
  TerminalReader reader(pty.slave, delivered, delivered.handlers());
  reader.acceptKeys();
  pty.type("\x1b");
  ASSERT_TRUE(delivered.waitFor(1)) << "the ESC waits for ever";
  pty.type("x");
  ASSERT_TRUE(delivered.waitFor(2));
  EXPECT_EQ(delivered.keys(),
            (std::vector<KeyEvent>{characterKey(makeCode::kEscape, 27), decoded("x").at(0)}))
      << "the ESC taken as a prefix of the next key";
}

TEST(TerminalReader, GivesRepliesToTheirHandlerNotToTheKeys) {
  PtyPair pty;
  Delivered delivered;
  TerminalReader reader(pty.slave, delivered, delivered.handlers());
  reader.acceptKeys();
  pty.type("q\x1b[?62;22cw\x1b[?1u");
  ASSERT_TRUE(delivered.waitFor(2, 2));
  EXPECT_EQ(delivered.keys(), decoded("qw"));
  const std::vector<TerminalReply> replies = delivered.replies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].kind, TerminalReplyKind::DeviceAttributes);
  EXPECT_EQ(replies[0].attributes, (std::vector<int>{62, 22}));
  EXPECT_EQ(replies[1].kind, TerminalReplyKind::KeyboardFlags);
  EXPECT_EQ(replies[1].keyboardFlags, 1);
}

TEST(TerminalReader, TakesTheEndOfInputForAHangUp) {
  PtyPair pty;
  Delivered delivered;
  TerminalReader reader(pty.slave, delivered, delivered.handlers());
  reader.acceptKeys();
  pty.type("k");
  ASSERT_TRUE(delivered.waitFor(1));
  pty.closeMaster();
  EXPECT_TRUE(delivered.waitForHangUp());
  reader.stop();
  EXPECT_EQ(delivered.keys(), decoded("k"));
}

// Once stopped, the reader takes nothing more from the terminal: what is typed
// then is still there to be read by someone else.
TEST(TerminalReader, StopEndsTheThread) {
  PtyPair pty;
  Delivered delivered;
  TerminalReader reader(pty.slave, delivered, delivered.handlers());
  reader.acceptKeys();
  pty.type("1");
  ASSERT_TRUE(delivered.waitFor(1));
  reader.stop();
  reader.stop();  // a second time does nothing
  pty.type("2");
  char byte = 0;
  ASSERT_EQ(::read(pty.slave, &byte, 1), 1);
  EXPECT_EQ(byte, '2');
  EXPECT_EQ(delivered.keys(), decoded("1"));
}

// A child on the pseudo-terminal with the terminal's handlers installed and a
// reader that reports each handler it runs, and on which thread, on the
// terminal: the resize through the kernel's own SIGWINCH after TIOCSWINSZ, a
// signal from outside through kill().
TEST(TerminalReader, PassesResizesAndOutsideSignalsToItsHandlersOnItsThread) {
  PtyChild child([] {
    installTerminalHandlers();
    const std::thread::id mainThread = std::this_thread::get_id();
    auto report = [mainThread](std::string line) {
      line += std::this_thread::get_id() == mainThread ? " on the main thread\n" : " on its own\n";
      [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
    };
    struct NoKeys final : KeySink {
      void keyDown(const KeyEvent&) override {}
    } keys;
    ReaderHandlers handlers;
    handlers.resized = [report] {
      winsize size{};
      ioctl(STDIN_FILENO, TIOCGWINSZ, &size);
      report("resized " + std::to_string(size.ws_row) + "x" + std::to_string(size.ws_col));
    };
    handlers.signalled = [report](int signal) { report("signal " + std::to_string(signal)); };
    TerminalReader reader(STDIN_FILENO, keys, std::move(handlers));
    reader.acceptKeys();
    report("reading");
    for (;;)
      pause();
  });
  ASSERT_TRUE(child.waitForOutput("reading on the main thread"));
  winsize size{40, 120, 0, 0};
  ASSERT_EQ(ioctl(child.master(), TIOCSWINSZ, &size), 0);
  EXPECT_TRUE(child.waitForOutput("resized 40x120 on its own")) << child.output;
  kill(child.pid(), SIGUSR1);
  EXPECT_TRUE(child.waitForOutput("signal " + std::to_string(SIGUSR1) + " on its own"))
      << child.output;
}

}  // namespace
}  // namespace vorpax
