// The terminal is put back on every way out. Each case runs a child process on
// a pseudo-terminal of its own, lets it take the terminal over, ends it one
// way or another and then looks at the terminal's modes and at what it was sent.

#include "terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "terminal/pty_child.h"
#include "terminal/terminal_platform.h"
#include "terminal/terminal_probe.h"
#include "terminal/terminal_render.h"

namespace vorpax {

// A session a child never destroys, reachable to the leak checker (external
// linkage, so that the store to it is kept).
extern TerminalSession* keptTerminalSession;
TerminalSession* keptTerminalSession = nullptr;

namespace {

using namespace std::chrono_literals;

[[noreturn]] void openSessionAndWait() {
  std::string error;
  std::unique_ptr<TerminalSession> session = TerminalSession::open(error);
  if (!session) _exit(3);
  for (;;)
    pause();
}

TEST(TerminalSession, RawModeTakesEveryKeyByteAsItComes) {
  termios cookedModes{};
  cookedModes.c_iflag = ICRNL | IXON | BRKINT;
  cookedModes.c_oflag = OPOST | ONLCR;
  cookedModes.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
  cookedModes.c_cflag = CS7 | PARENB;
  const termios r = rawModeOf(cookedModes);
  EXPECT_TRUE(raw(r));
  EXPECT_EQ(r.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(r.c_iflag & BRKINT);
}

enum class Ending { Signal, Exit, Terminate, Leave };

struct EndingCase {
  const char* name;
  Ending ending;
  int signal;  // Signal: the one sent; otherwise the one the child must die of, or 0
};

class TerminalRestore : public ::testing::TestWithParam<EndingCase> {};

TEST_P(TerminalRestore, PutsTheTerminalBack) {
  const EndingCase& c = GetParam();
  PtyChild child([&] {
    std::string error;
    std::unique_ptr<TerminalSession> session = TerminalSession::open(error);
    if (!session) _exit(3);
    // Until the test has seen the terminal raw: a byte typed, or a signal.
    char go = 0;
    while (::read(STDIN_FILENO, &go, 1) != 1) {
    }
    switch (c.ending) {
      case Ending::Signal:
        _exit(4);  // the signal was to end it first
      case Ending::Exit:
        // Kept, never destroyed: only the exit handler is left to restore.
        keptTerminalSession = session.release();
        std::exit(0);
      case Ending::Terminate:
        std::terminate();
      case Ending::Leave:
        session->leave();
        session->leave();  // a second time does nothing
        keptTerminalSession = session.release();
        _exit(0);
    }
  });
  ASSERT_TRUE(cooked(child.initialModes())) << "a fresh terminal starts cooked";
  ASSERT_TRUE(child.waitFor([&] { return raw(child.modes()); })) << "the child never went raw";
  ASSERT_TRUE(child.waitForOutput(kTerminalEnter));
  if (c.ending == Ending::Signal) {
    kill(child.pid(), c.signal);
  } else {
    child.type("g");
  }
  const int status = child.wait();

  EXPECT_TRUE(cooked(child.modes()));
  const std::size_t enter = child.output.find(kTerminalEnter);
  const std::size_t restore = child.output.find(kTerminalRestore);
  ASSERT_NE(restore, std::string::npos) << "no restore written";
  EXPECT_LT(enter, restore);
  EXPECT_EQ(child.output.find(kTerminalRestore, restore + 1), std::string::npos)
      << "restored twice";
  if (c.signal != 0) {
    // The signal's own default action ends the process, as it would without us.
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
  } else {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalRestore,
                         ::testing::Values(EndingCase{"Sigterm", Ending::Signal, SIGTERM},
                                           EndingCase{"Sighup", Ending::Signal, SIGHUP},
                                           EndingCase{"Sigint", Ending::Signal, SIGINT},
                                           EndingCase{"Sigquit", Ending::Signal, SIGQUIT},
                                           EndingCase{"Sigsegv", Ending::Signal, SIGSEGV},
                                           EndingCase{"Sigabrt", Ending::Signal, SIGABRT},
                                           EndingCase{"ExitWithoutLeaving", Ending::Exit, 0},
                                           EndingCase{"Terminate", Ending::Terminate, SIGABRT},
                                           EndingCase{"Leave", Ending::Leave, 0}),
                         [](const ::testing::TestParamInfo<EndingCase>& info) {
                           return std::string(info.param.name);
                         });

// The child leads a session of its own, so its process group is orphaned and
// the system drops the stop itself; what is seen is what the handlers do.
TEST(TerminalRestore, StopGivesTheTerminalBackAndContinueTakesItAgain) {
  PtyChild child(openSessionAndWait);
  ASSERT_TRUE(child.waitFor([&] { return raw(child.modes()); }));
  kill(child.pid(), SIGTSTP);
  ASSERT_TRUE(child.waitFor([&] { return cooked(child.modes()); })) << "not restored on stop";
  ASSERT_TRUE(child.waitForOutput(kTerminalRestore));
  const std::size_t restored = child.output.find(kTerminalRestore);
  ASSERT_NE(restored, std::string::npos);

  kill(child.pid(), SIGCONT);
  ASSERT_TRUE(child.waitFor([&] { return raw(child.modes()); })) << "not raw again after SIGCONT";
  EXPECT_TRUE(child.waitForOutput(kTerminalEnter, restored));

  kill(child.pid(), SIGTERM);
  child.wait();
  EXPECT_TRUE(cooked(child.modes()));
}

TEST(TerminalSession, RefusesWhatIsNotATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[0], STDIN_FILENO);
    std::string error;
    _exit(TerminalSession::open(error) == nullptr && !error.empty() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ::close(fds[0]);
  ::close(fds[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

struct KeyLog final : KeySink {
  void keyDown(const KeyEvent& event) override {
    std::lock_guard lock(mutex);
    characters.push_back(static_cast<char>(event.character));
  }
  std::string taken() {
    std::lock_guard lock(mutex);
    return characters;
  }
  std::mutex mutex;
  std::string characters;
};

// The whole live platform: it asks the terminal what it can do, pushes the
// kitty keyboard flags only when the terminal answered the flags query, and
// pops them on the way out, before leaving the alternate screen.
class KeyboardProtocol : public ::testing::TestWithParam<bool> {};

TEST_P(KeyboardProtocol, IsPushedOnlyWhenTheTerminalAnswers) {
  const bool kitty = GetParam();
  PtyChild child([] {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    KeyLog keys;
    std::unique_ptr<TerminalPlatform> live = TerminalPlatform::open(keys, {}, error);
    if (!live) _exit(3);
    for (;;)
      pause();
  });
  ASSERT_TRUE(child.waitForOutput(kCapabilityQuery));
  child.type(kitty ? "\x1b[?0u\x1b[?62;22c" : "\x1b[?62;22c");
  // The first frame follows the probe: the screen is cleared and drawn.
  ASSERT_TRUE(child.waitForOutput("\x1b[2J"));
  kill(child.pid(), SIGTERM);
  child.wait();
  const std::size_t push = child.output.find(kKeyboardFlagsPush);
  const std::size_t pop = child.output.find(kKeyboardFlagsPop);
  const std::size_t restore = child.output.find(kTerminalRestore);
  ASSERT_NE(restore, std::string::npos);
  if (kitty) {
    ASSERT_NE(push, std::string::npos);
    ASSERT_NE(pop, std::string::npos);
    EXPECT_LT(push, pop);
    EXPECT_LT(pop, restore);
  } else {
    EXPECT_EQ(push, std::string::npos);
    EXPECT_EQ(pop, std::string::npos);
  }
  EXPECT_TRUE(cooked(child.modes()));
}

// The shell's Enter that started the game, and anything typed until the
// terminal has answered the probe, never reach the keyboard; what is typed
// once the first screen is up does, each key once.
TEST_P(KeyboardProtocol, KeysTypedBeforeTheProbeEndsAreDropped) {
  const bool kitty = GetParam();
  PtyChild child([] {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    KeyLog log;
    std::unique_ptr<TerminalPlatform> live = TerminalPlatform::open(log, {}, error);
    if (!live) _exit(3);
    // The keys reach the keyboard at the pacer's calls, as the program makes them.
    Pacer& pacer = live->platform().pacer;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (log.taken().empty() && std::chrono::steady_clock::now() < end) {
      pacer.reachTime(0);
      std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(100ms);  // time for a second key, were one to come
    pacer.reachTime(0);
    live->leaveConsole();
    _exit(log.taken() == "b" ? 0 : 5);
  });
  ASSERT_TRUE(child.waitForOutput(kCapabilityQuery));
  child.type("\ra");
  child.type(kitty ? "\x1b[?0u\x1b[?62;22c" : "\x1b[?62;22c");
  ASSERT_TRUE(child.waitForOutput("\x1b[2J"));
  child.type("b");
  const int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "keys before the probe ended reached the keyboard";
}

// The cursor style the terminal told at start is put back by the restore (here
// on SIGTERM, from the signal path), in place of the reset form; a terminal
// that did not tell it gets the reset form.
struct CursorStyleCase {
  const char* name;
  std::string answers;
  std::string restoredStyle;
};

class CursorStyleRestore : public ::testing::TestWithParam<CursorStyleCase> {};

TEST_P(CursorStyleRestore, PutsBackWhatTheTerminalAnswered) {
  const CursorStyleCase& c = GetParam();
  PtyChild child([] {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    KeyLog keys;
    std::unique_ptr<TerminalPlatform> live = TerminalPlatform::open(keys, {}, error);
    if (!live) _exit(3);
    for (;;)
      pause();
  });
  ASSERT_TRUE(child.waitForOutput(kCapabilityQuery));
  child.type(c.answers);
  ASSERT_TRUE(child.waitForOutput("\x1b[2J"));
  kill(child.pid(), SIGTERM);
  child.wait();
  const std::string restore = std::string(kTerminalRestoreBeforeCursor) + c.restoredStyle +
                              std::string(kTerminalRestoreAfterCursor);
  const std::size_t at = child.output.find(restore);
  ASSERT_NE(at, std::string::npos) << "no restore with " << c.restoredStyle;
  EXPECT_EQ(child.output.find(restore, at + 1), std::string::npos) << "restored twice";
  if (c.restoredStyle != kCursorShapeReset) {
    EXPECT_EQ(child.output.find(kCursorShapeReset), std::string::npos) << "the reset form sent";
  }
  EXPECT_TRUE(cooked(child.modes()));
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, CursorStyleRestore,
    ::testing::Values(
        CursorStyleCase{"XtermSteadyBlock", "\x1bP1$r2 q\x1b\\\x1b[?62;22c", "\x1b[2 q"},
        CursorStyleCase{"KittyBlinkingBar", "\x1bP1$r5 q\x1b\\\x1b[?0u\x1b[?62;4c", "\x1b[5 q"},
        CursorStyleCase{"InvalidRequest", "\x1bP0$r\x1b\\\x1b[?62;22c", "\x1b[0 q"},
        CursorStyleCase{"NoAnswer", "\x1b[?62;22c", "\x1b[0 q"}),
    [](const ::testing::TestParamInfo<CursorStyleCase>& info) {
      return std::string(info.param.name);
    });

TEST(TerminalRestoreBytes, ResetFormIsTheRestoreAroundTheCursorStyle) {
  EXPECT_EQ(std::string(kTerminalRestoreBeforeCursor) + std::string(kCursorShapeReset) +
                std::string(kTerminalRestoreAfterCursor),
            kTerminalRestore);
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeyboardProtocol, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Kitty" : "Legacy";
                         });

}  // namespace
}  // namespace vorpax
