// The signals from outside reach the live platform in the middle of its frames,
// and while its terminal takes no bytes at all; and the program it hands over
// to finds the signal mask and dispositions the game was started with. Each
// case runs the live platform in a child process on a pseudo-terminal.

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include <iterator>

#include <algorithm>

#include <fstream>

#include <filesystem>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_directory.h"
#include "terminal/pty_child.h"
#include "terminal/terminal_platform.h"
#include "terminal/terminal_probe.h"
#include "terminal/terminal_render.h"

namespace vorpax {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kDeviceAttributes = "\x1b[?62;22c";
constexpr std::string_view kClearScreen = "\x1b[2J";

struct NoKeys final : KeySink {
  void keyDown(const KeyEvent&) override {}
};

std::unique_ptr<TerminalPlatform> openLive() {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string error;
  static NoKeys keys;
  std::unique_ptr<TerminalPlatform> live = TerminalPlatform::open(keys, {}, error);
  if (!live) _exit(3);
  return live;
}

// The live platform drawing large frames without a pause: every cell changes
// its character and colours from one view to the next, in true colour.
[[noreturn]] void presentFramesForever() {
  setenv("COLORTERM", "truecolor", 1);
  std::unique_ptr<TerminalPlatform> live = openLive();
  std::vector<Cell> cells(static_cast<std::size_t>(kScreenRows * kMaxColumns));
  for (std::uint32_t frame = 0;; ++frame) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      cells[i].code = static_cast<std::uint8_t>('A' + (frame + i) % 26);
      cells[i].attribute = static_cast<std::uint8_t>((frame * 7 + i * 13) & 0x7f);
    }
    live->platform().display.present(
        ScreenView{kMaxColumns, cells, 1, 1, false, CursorShape::Normal, 0});
    std::this_thread::sleep_for(1ms);
  }
}

// Lets the child take the terminal over and answers its probe; true once the
// first frame is drawn.
bool startDrawing(PtyChild& child) {
  if (!child.waitForOutput(kCapabilityQuery)) return false;
  child.type(kDeviceAttributes);
  return child.waitForOutput(kClearScreen);
}

std::vector<std::string> entriesHere() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::size_t> positionsOf(const std::string& text, std::string_view bytes) {
  std::vector<std::size_t> found;
  for (std::size_t at = text.find(bytes); at != std::string::npos;
       at = text.find(bytes, at + bytes.size()))
    found.push_back(at);
  return found;
}

// Stop and continue, then end, each at a random moment in the middle of the
// frames, the signals sent more than once. Whatever the moment, nothing is
// drawn between a restore and the next entry into the program's modes, and
// nothing at all after the last restore.
TEST(OutsideSignals, NeverCutAFrameNorDrawOverTheRestoredTerminal) {
  constexpr int kTrials = 10;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    std::mt19937 random(static_cast<std::uint32_t>(trial));
    std::uniform_int_distribution<int> moment(0, 40);
    // The child leads a session of its own, so its process group is orphaned
    // and the system drops the stop: it goes on presenting while given back.
    PtyChild child(presentFramesForever);
    ASSERT_TRUE(startDrawing(child));

    child.readFor(std::chrono::milliseconds(moment(random)));
    kill(child.pid(), SIGTSTP);
    kill(child.pid(), SIGTSTP);
    ASSERT_TRUE(child.waitFor([&] { return cooked(child.modes()); })) << "not restored on stop";
    child.readFor(std::chrono::milliseconds(20 + moment(random)));
    kill(child.pid(), SIGCONT);
    ASSERT_TRUE(child.waitFor([&] { return raw(child.modes()); })) << "not raw after SIGCONT";
    const std::size_t entered = child.output.rfind(kTerminalEnter);
    ASSERT_NE(entered, std::string::npos);
    ASSERT_TRUE(child.waitForOutput(kClearScreen, entered)) << "not drawn again after SIGCONT";

    child.readFor(std::chrono::milliseconds(moment(random)));
    kill(child.pid(), SIGTERM);
    kill(child.pid(), SIGTERM);
    kill(child.pid(), SIGTERM);
    const int status = child.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(cooked(child.modes()));

    const std::vector<std::size_t> restores = positionsOf(child.output, kTerminalRestore);
    ASSERT_EQ(restores.size(), 2u) << "one restore for the stop, one for the end";
    const std::size_t resumed = restores[0] + kTerminalRestore.size();
    EXPECT_EQ(child.output.compare(resumed, kTerminalEnter.size(), kTerminalEnter), 0)
        << "drawn while stopped: "
        << child.output.substr(resumed, std::min<std::size_t>(60, child.output.size() - resumed));
    const std::string after = child.output.substr(restores[1] + kTerminalRestore.size());
    EXPECT_TRUE(after.empty()) << after.size()
                               << " bytes after the restore: " << after.substr(0, 60);
  }
}

// A signal that ends the game while the score file's replacement is being
// written takes the replacement away, whether the reader acts on it (an outside
// signal) or its handler does (a fault); the old file stays as it was.
class EndedMidWrite : public ::testing::TestWithParam<int> {};

TEST_P(EndedMidWrite, LeavesNoReplacementBehind) {
  const int signal = GetParam();
  support::ScratchDirectory directory;  // current while the test runs
  std::ofstream("SKORAX.DAT") << "OLD";
  PtyChild child([] {
    std::unique_ptr<TerminalPlatform> live = openLive();
    Files& files = live->platform().files;
    const CreateResult created = files.createReplacement(files.findTarget("SKORAX.DAT").target);
    if (created.error != FileError::None) _exit(4);
    files.write(created.handle, "NEW", 3);
    [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, "WRITING", 7);
    for (;;)
      pause();
  });
  ASSERT_TRUE(startDrawing(child));
  ASSERT_TRUE(child.waitForOutput("WRITING"));
  ASSERT_EQ(entriesHere().size(), 2u) << "no replacement beside the file";
  kill(child.pid(), signal);
  const int status = child.wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), signal);
  EXPECT_EQ(entriesHere(), (std::vector<std::string>{"SKORAX.DAT"}));
  std::ifstream in("SKORAX.DAT");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "OLD");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedMidWrite, ::testing::Values(SIGTERM, SIGHUP, SIGSEGV),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

// The terminal stops taking bytes (nobody reads it), so the render thread is
// stuck inside write() with the writer held: SIGTERM still ends the game, and
// the terminal's modes are put back.
TEST(OutsideSignals, EndTheGameWhileTheTerminalTakesNoBytes) {
  PtyChild child(presentFramesForever);
  ASSERT_TRUE(startDrawing(child));
  // Unread, the terminal's buffer fills within a few frames.
  std::this_thread::sleep_for(500ms);
  ASSERT_FALSE(child.waitWithoutReading(0ms)) << "the child ended by itself";
  kill(child.pid(), SIGTERM);
  const std::optional<int> status = child.waitWithoutReading(10s);
  ASSERT_TRUE(status.has_value()) << "a writer stuck on the terminal kept the game alive";
  ASSERT_TRUE(WIFSIGNALED(*status)) << "status " << *status;
  EXPECT_EQ(WTERMSIG(*status), SIGTERM);
  EXPECT_TRUE(cooked(child.modes()));
}

// The lines of /proc/self/status that give the blocked and the ignored
// signals, as hexadecimal masks: "SigBlk:\t0000000000000200".
std::uint64_t statusMask(const std::string& output, std::string_view field) {
  const std::size_t at = output.find(field);
  if (at == std::string::npos) return ~std::uint64_t{0};
  std::istringstream in(output.substr(at + field.size()));
  std::uint64_t mask = 0;
  in >> std::hex >> mask;
  return mask;
}

constexpr std::uint64_t bitOf(int signal) {
  return std::uint64_t{1} << (signal - 1);
}

// Signals 1 to 31. The C library keeps 32 and 33 for itself (no program can set
// them), and GNU make starts its commands with them ignored, as a package
// build runs the tests.
constexpr std::uint64_t kStandardSignals = bitOf(32) - 1;

// The exit codes of a child that finds the state before the hand-over wrong.
constexpr int kMaskDiffers = 5;
constexpr int kDispositionDiffers = 6;

// The game was started with SIGUSR1 blocked and SIGHUP ignored (as under
// nohup), every other signal at its default; the run leaves SIGQUIT blocked on
// the program's thread. After leaveConsole the thread's mask and every
// disposition are those of the start again, and the program exec'd in the
// game's place (grep reading its own status) inherits exactly them.
TEST(OutsideSignals, HandOverFindsTheMaskAndDispositionsOfTheStart) {
  PtyChild child([] {
    sigset_t start;
    sigemptyset(&start);
    sigaddset(&start, SIGUSR1);
    pthread_sigmask(SIG_SETMASK, &start, nullptr);
    for (int signal = 1; signal < 32; ++signal) {
      if (signal != SIGKILL && signal != SIGSTOP) ::signal(signal, SIG_DFL);
    }
    ::signal(SIGHUP, SIG_IGN);

    std::unique_ptr<TerminalPlatform> live = openLive();
    sigset_t leftBlocked;
    sigemptyset(&leftBlocked);
    sigaddset(&leftBlocked, SIGQUIT);
    pthread_sigmask(SIG_BLOCK, &leftBlocked, nullptr);
    live->leaveConsole();

    sigset_t now;
    pthread_sigmask(SIG_SETMASK, nullptr, &now);
    for (int signal = 1; signal < NSIG; ++signal) {
      if (sigismember(&now, signal) != sigismember(&start, signal)) _exit(kMaskDiffers);
    }
    for (int signal = 1; signal < 32; ++signal) {
      if (signal == SIGKILL || signal == SIGSTOP) continue;
      struct sigaction action {};
      sigaction(signal, nullptr, &action);
      const auto expected = signal == SIGHUP ? SIG_IGN : SIG_DFL;
      if (action.sa_handler != expected) _exit(kDispositionDiffers);
    }
    execl("/bin/grep", "grep", "^Sig\\(Blk\\|Ign\\)", "/proc/self/status", nullptr);
    _exit(7);
  });
  ASSERT_TRUE(child.waitForOutput(kCapabilityQuery));
  child.type(kDeviceAttributes);
  const int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  ASSERT_EQ(WEXITSTATUS(status), 0) << "exit 5: the mask, 6: a disposition differs before the exec";
  EXPECT_TRUE(cooked(child.modes()));
  const std::size_t restored = child.output.find(kTerminalRestore);
  ASSERT_NE(restored, std::string::npos);
  const std::string handedOver = child.output.substr(restored);
  EXPECT_EQ(statusMask(handedOver, "SigBlk:"), bitOf(SIGUSR1)) << handedOver;
  EXPECT_EQ(statusMask(handedOver, "SigIgn:") & kStandardSignals, bitOf(SIGHUP)) << handedOver;
}

}  // namespace
}  // namespace vorpax
