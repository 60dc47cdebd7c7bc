#include "terminal/terminal_platform.h"

#include <signal.h>

#include <cstdlib>
#include <thread>

#include "audio/program_thread_priority.h"
#include "terminal/terminal_probe.h"
#include "terminal/terminal_restore.h"

namespace vorpax {

std::unique_ptr<TerminalPlatform> TerminalPlatform::open(KeySink& keys, KeyTaken taken,
                                                         std::string& error) {
  std::unique_ptr<TerminalSession> session = TerminalSession::open(error);
  if (!session) return nullptr;
  std::unique_ptr<TerminalPlatform> live(new TerminalPlatform());
  live->session_ = std::move(session);
  TerminalPlatform* self = live.get();
  // Keys typed at the notice of a terminal too small are meant for no screen.
  self->inbox_ = std::make_unique<KeyInbox>([self] { return self->hold_.held(); });
  {
    // The speaker's thread, and SDL's threads (the device's, and any watching
    // for devices), which it starts again at each opening of the device,
    // inherit this mask: they never take the outside signals, which the reader
    // acts on.
    OutsideSignalsBlocked blocked;
    self->speaker_ = std::make_unique<AudioSpeaker>([self] { self->session_->write("\a"); });
  }
  // A signal that ends the game mid-write leaves no half-written replacement.
  setEndingHook(removeOpenReplacements);
  ReaderHandlers handlers;
  handlers.reply = [self](const TerminalReply& reply) {
    {
      std::lock_guard lock(self->probeMutex_);
      noteProbeReply(self->answers_, reply);
    }
    self->probeAnswered_.notify_all();
  };
  auto redraw = [self] {
    if (TerminalDisplay* display = self->redrawTarget_.load()) display->redrawAll();
  };
  handlers.resized = redraw;
  handlers.signalled = [self, redraw](int signal) {
    if (self->session_->takeSignal(signal)) redraw();  // resumed: the screen was entered again
  };
  // The terminal is gone: end as a hang-up does, restoring what can be restored.
  handlers.hungUp = [self] { self->session_->takeSignal(SIGHUP); };
  self->reader_ = std::make_unique<TerminalReader>(self->session_->inputFd(), *self->inbox_,
                                                   std::move(handlers));
  self->probe();
  DisplayWorld displayWorld = terminalDisplayWorld(*self->session_);
  displayWorld.held = [self](bool held) {
    self->hold_.setHeld(held, std::chrono::steady_clock::now());
  };
  self->display_ = std::make_unique<TerminalDisplay>(std::move(displayWorld), self->caps_);
  self->redrawTarget_.store(self->display_.get());
  PacerWorld world;
  world.now = [] { return std::chrono::steady_clock::now(); };
  world.waitForKey = [self](std::chrono::nanoseconds timeout) {
    return self->inbox_->waitForEvent(timeout);
  };
  world.takeKeys = keyHandOver(*self->inbox_, keys, std::move(taken));
  endWithStop(world, self->stop_, *self->inbox_);
  world.waitWhileHeld = [self] { self->hold_.waitWhileHeld(); };
  world.heldBefore = [self](PacerTime t) { return self->hold_.heldBefore(t); };
  self->livePacer_ = std::make_unique<LivePacer>(std::move(world));
  self->pacer_ = std::make_unique<StoppingPacer>(*self->livePacer_, self->stop_);
  return live;
}

void TerminalPlatform::probe() {
  session_->write(kCapabilityQuery);
  ProbeAnswers answers;
  {
    std::unique_lock lock(probeMutex_);
    probeAnswered_.wait_for(lock, kProbeTimeout, [&] { return answers_.complete; });
    answers = answers_;
  }
  // Only an answer to the flags query shows the protocol; one without (DA1
  // alone, or nothing within the time) means the terminal does not have it.
  if (answers.keyboardFlags) session_->pushKeyboardFlags();
  // Every restore puts back the cursor style the terminal had, where it told it.
  if (answers.cursorStyle) setCursorStyleRestore(*answers.cursorStyle);
  // Keys typed until the terminal was taken over and asked belong to no screen
  // of the game: the first screen takes only keys typed while it shows.
  reader_->acceptKeys();
  caps_ = capsFrom(answers, trueColourFromColorterm(std::getenv("COLORTERM")));
}

TerminalPlatform::~TerminalPlatform() {
  leaveConsole();
  stop_.setWake(nullptr);
}

void TerminalPlatform::leaveConsole() {
  if (speaker_) speaker_->close();
  redrawTarget_.store(nullptr);
  if (display_) display_->stop();
  if (reader_) reader_->stop();
  if (session_) {
    session_->leave();
    // The program handed over to next inherits this thread's mask and the
    // ignored signals: it finds them as the game found them.
    restoreStartSignals();
  }
}

std::unique_ptr<LiveFrontend> openTerminalFrontend(KeySink& keys, KeyTaken taken,
                                                   OpenFailure& failure) {
  std::string error;
  std::unique_ptr<TerminalPlatform> terminal =
      TerminalPlatform::open(keys, std::move(taken), error);
  if (!terminal) failure = {kExitNoTerminal, error};
  return terminal;
}

int TerminalPlatform::runProgram(const std::function<int()>& program) {
  raiseProgramThreadPriority();
  return program();
}

}  // namespace vorpax
