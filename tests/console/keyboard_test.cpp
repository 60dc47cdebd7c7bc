#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "pc/key_codes.h"
#include "support/heap_usage.h"

namespace vorpax {
namespace {

// How the game's handlers leave: they continue the program elsewhere.
struct Abandon {};

constexpr KeyEvent kF1 = functionKey(makeCode::kF1);
constexpr KeyEvent kShiftF1 = functionKey(makeCode::kF1, queueCode::kShiftF1);
constexpr KeyEvent kCtrlF1 = functionKey(makeCode::kF1, 94);
constexpr KeyEvent kCursorUp = functionKey(makeCode::kUp);  // keypad 8, NumLock off
constexpr KeyEvent kCursorDown = functionKey(makeCode::kDown);
constexpr KeyEvent kKeypad8 = characterKey(makeCode::kUp, '8');  // NumLock on
constexpr KeyEvent kKeypad2 = characterKey(makeCode::kDown, '2');
constexpr KeyEvent kGreyUp = functionKey(makeCode::kUp, makeCode::kUp, true);
constexpr KeyEvent kGreyDown = functionKey(makeCode::kDown, makeCode::kDown, true);
constexpr KeyEvent kCtrlBreak = functionKey(70, 0);
constexpr KeyEvent kLetterA = characterKey(30, 'a');

constexpr std::array<TrapKey, kTrapKeyCount> kAllTrapKeys = {TrapKey::F1, TrapKey::CursorUp,
                                                             TrapKey::CursorDown};

KeyEvent pressOf(TrapKey key) {
  switch (key) {
    case TrapKey::F1:
      return kF1;
    case TrapKey::CursorUp:
      return kCursorUp;
    case TrapKey::CursorDown:
      break;
  }
  return kCursorDown;
}

std::size_t at(TrapKey key) {
  return static_cast<std::size_t>(key);
}

std::vector<Text> drainQueue(Keyboard& keyboard) {
  std::vector<Text> keys;
  while (auto key = takeKey(keyboard)) {
    keys.push_back(keyString(*key));
  }
  return keys;
}

// A keyboard with counting handlers; check() is a trap check with the catcher
// of the game cycle around it.
struct Traps : ::testing::Test {
  TrapHandler abandoning(TrapKey key) {
    return [this, key] {
      ++entered[at(key)];
      throw Abandon{};
    };
  }
  TrapHandler returning(TrapKey key) {
    return [this, key] { ++entered[at(key)]; };
  }
  void press(TrapKey key) { keyboard.keyDown(pressOf(key)); }
  void check() {
    try {
      checkTraps(keyboard);
    } catch (const Abandon&) {
    }
  }
  void checkTimes(int n) {
    for (int i = 0; i < n; ++i)
      check();
  }
  const KeyTrap& trap(TrapKey key) const { return keyboard.traps[at(key)]; }
  bool due(TrapKey key) const {
    for (int i = 0; i < keyboard.dueCount; ++i) {
      if (keyboard.due[i] == key) return true;
    }
    return false;
  }
  std::vector<TrapKey> dueQueue() const {
    return {keyboard.due.begin(), keyboard.due.begin() + keyboard.dueCount};
  }

  Keyboard keyboard;
  std::array<int, kTrapKeyCount> entered{};
};

// --- Recognition -----------------------------------------------------------------

struct RecognitionCase {
  const char* name;
  KeyEvent event;
  bool trapsOn;
  std::optional<TrapKey> fires;  // the trap whose handler the press enters
  std::vector<Text> queued;      // otherwise, what the key queue holds
};

TEST_F(Traps, RecognitionConsumesTrapKeysWhileOnAndQueuesEverythingElse) {
  const std::vector<RecognitionCase> cases = {
      {"F1", kF1, true, TrapKey::F1, {}},
      {"Shift+F1", kShiftF1, true, TrapKey::F1, {}},
      {"Ctrl+F1", kCtrlF1, true, TrapKey::F1, {}},
      {"cursor up", kCursorUp, true, TrapKey::CursorUp, {}},
      {"cursor down", kCursorDown, true, TrapKey::CursorDown, {}},
      {"keypad 8 with NumLock", kKeypad8, true, TrapKey::CursorUp, {}},
      {"keypad 2 with NumLock", kKeypad2, true, TrapKey::CursorDown, {}},
      {"grey cursor up", kGreyUp, true, std::nullopt, {Text{'\0', 72}}},
      {"grey cursor down", kGreyDown, true, std::nullopt, {Text{'\0', 80}}},
      {"Ctrl-Break", kCtrlBreak, true, std::nullopt, {Text{'\0', '\0'}}},
      {"letter", kLetterA, true, std::nullopt, {"a"}},
      {"F1, traps off", kF1, false, std::nullopt, {Text{'\0', 59}}},
      {"Shift+F1, traps off", kShiftF1, false, std::nullopt, {Text{'\0', 84}}},
      {"cursor down, traps off", kCursorDown, false, std::nullopt, {Text{'\0', 80}}},
      {"keypad 8, traps off", kKeypad8, false, std::nullopt, {"8"}},
  };
  for (const RecognitionCase& c : cases) {
    SCOPED_TRACE(c.name);
    resetTraps(keyboard);
    entered = {};
    if (c.trapsOn) {
      for (TrapKey key : kAllTrapKeys)
        armTrap(keyboard, key, returning(key));
    }
    keyboard.keyDown(c.event);
    check();
    std::array<int, kTrapKeyCount> expected{};
    if (c.fires) expected[at(*c.fires)] = 1;
    EXPECT_EQ(entered, expected);
    EXPECT_EQ(drainQueue(keyboard), c.queued);
  }
}

TEST_F(Traps, PressesWhileArmedNeverReachTheQueueAndKeepOtherKeysInOrder) {
  armTrap(keyboard, TrapKey::F1, returning(TrapKey::F1));
  keyboard.keyDown(kLetterA);
  keyboard.keyDown(kF1);
  keyboard.keyDown(characterKey(48, 'b'));
  keyboard.keyDown(kShiftF1);
  keyboard.keyDown(kCursorUp);  // its trap is off: an ordinary key
  EXPECT_EQ(drainQueue(keyboard), (std::vector<Text>{"a", "b", Text{'\0', 72}}));
  checkTimes(3);
  EXPECT_EQ(entered[at(TrapKey::F1)], 1);  // both presses before one check: one press flag
}

// --- The state table, event by event ----------------------------------------------

enum class Start { Off, Armed, ArmedDue, Stopped, StoppedLatched };

const char* nameOf(Start start) {
  switch (start) {
    case Start::Off:
      return "off";
    case Start::Armed:
      return "armed";
    case Start::ArmedDue:
      return "armed, latched and due";
    case Start::Stopped:
      return "stopped";
    case Start::StoppedLatched:
      break;
  }
  return "stopped and latched";
}

struct TrapStates : Traps {
  static constexpr TrapKey kKey = TrapKey::CursorDown;

  // Brings the cursor-down trap into a state the way the program does; the
  // handler used on the way abandons, and the count of entries starts at 0.
  void enter(Start start) {
    switch (start) {
      case Start::Off:
        break;
      case Start::Armed:
        armTrap(keyboard, kKey, abandoning(kKey));
        break;
      case Start::Stopped:
      case Start::StoppedLatched:
      case Start::ArmedDue:
        armTrap(keyboard, kKey, abandoning(kKey));
        press(kKey);
        check();  // entered and abandoned: stopped
        if (start != Start::Stopped) {
          press(kKey);
          check();  // latched, not due
        }
        if (start == Start::ArmedDue) armTrap(keyboard, kKey, abandoning(kKey));
        break;
    }
    entered = {};
    ASSERT_EQ(trap(kKey).state, start == Start::Off              ? TrapState::Off
                                : start == Start::Stopped        ? TrapState::Stopped
                                : start == Start::StoppedLatched ? TrapState::Stopped
                                                                 : TrapState::Armed);
    ASSERT_EQ(trap(kKey).latched, start == Start::ArmedDue || start == Start::StoppedLatched);
    ASSERT_EQ(due(kKey), start == Start::ArmedDue);
  }
  int enteredNow() const { return entered[at(kKey)]; }
};

struct PressCase {
  Start start;
  bool queued;  // an ordinary key
  TrapState state;
  bool latched;
  int enteredAtCheck;
  int enteredOnceArmedAgain;  // total entries after a further armTrap and check
};

TEST_F(TrapStates, PressOfItsKey) {
  const std::vector<PressCase> cases = {
      {Start::Off, true, TrapState::Off, false, 0, 0},
      {Start::Armed, false, TrapState::Stopped, false, 1, 1},
      // Already latched: the press is lost, the due entry is entered once.
      {Start::ArmedDue, false, TrapState::Stopped, false, 1, 1},
      {Start::Stopped, false, TrapState::Stopped, true, 0, 1},
      {Start::StoppedLatched, false, TrapState::Stopped, true, 0, 1},
  };
  for (const PressCase& c : cases) {
    SCOPED_TRACE(nameOf(c.start));
    resetTraps(keyboard);
    enter(c.start);
    press(kKey);
    EXPECT_EQ(drainQueue(keyboard).size(), c.queued ? 1u : 0u);
    check();
    EXPECT_EQ(trap(kKey).state, c.state);
    EXPECT_EQ(trap(kKey).latched, c.latched);
    EXPECT_FALSE(due(kKey));
    EXPECT_EQ(enteredNow(), c.enteredAtCheck);
    armTrap(keyboard, kKey, abandoning(kKey));
    checkTimes(3);
    EXPECT_EQ(enteredNow(), c.enteredOnceArmedAgain);
  }
}

struct ArmCase {
  Start start;
  bool latched;  // and therefore due
};

TEST_F(TrapStates, ArmTrap) {
  const std::vector<ArmCase> cases = {
      {Start::Off, false},     {Start::Armed, false},         {Start::ArmedDue, true},
      {Start::Stopped, false}, {Start::StoppedLatched, true},
  };
  for (const ArmCase& c : cases) {
    SCOPED_TRACE(nameOf(c.start));
    resetTraps(keyboard);
    enter(c.start);
    int replacement = 0;
    armTrap(keyboard, kKey, [&] { ++replacement; });
    EXPECT_EQ(trap(kKey).state, TrapState::Armed);
    EXPECT_EQ(trap(kKey).latched, c.latched);
    EXPECT_EQ(due(kKey), c.latched);
    EXPECT_EQ(dueQueue().size(), c.latched ? 1u : 0u);
    check();
    EXPECT_EQ(replacement, c.latched ? 1 : 0);
    EXPECT_EQ(enteredNow(), 0);  // never the handler it had before
    // The trap consumes its key now, whatever it was before.
    press(kKey);
    check();
    EXPECT_EQ(replacement, c.latched ? 2 : 1);
    EXPECT_TRUE(drainQueue(keyboard).empty());
  }
}

TEST_F(TrapStates, ResetTraps) {
  for (Start start :
       {Start::Off, Start::Armed, Start::ArmedDue, Start::Stopped, Start::StoppedLatched}) {
    SCOPED_TRACE(nameOf(start));
    resetTraps(keyboard);
    enter(start);
    resetTraps(keyboard);
    EXPECT_EQ(trap(kKey).state, TrapState::Off);
    EXPECT_FALSE(trap(kKey).latched);
    EXPECT_FALSE(trap(kKey).handler);
    EXPECT_TRUE(dueQueue().empty());
    // The key is an ordinary key again, and nothing is entered on arming.
    press(kKey);
    EXPECT_EQ(drainQueue(keyboard), std::vector<Text>{Text({'\0', 80})});
    armTrap(keyboard, kKey, abandoning(kKey));
    checkTimes(3);
    EXPECT_EQ(enteredNow(), 0);
  }
}

TEST_F(Traps, ResetTrapsDiscardsAPressNotYetCollected) {
  for (TrapKey key : kAllTrapKeys)
    armTrap(keyboard, key, abandoning(key));
  for (TrapKey key : kAllTrapKeys)
    press(key);
  resetTraps(keyboard);
  for (TrapKey key : kAllTrapKeys)
    armTrap(keyboard, key, abandoning(key));
  checkTimes(4);
  EXPECT_EQ(entered, (std::array<int, kTrapKeyCount>{}));
}

// What its handler does before it returns, and what the trap is afterwards.
struct ReturnCase {
  const char* name;
  void (*body)(Traps&, int& replacementEntries);
  TrapState state;
  bool latchedAndDue;
  bool consumesItsKey;
  bool pressEntersReplacement;
};

TEST_F(Traps, HandlerReturns) {
  constexpr TrapKey kKey = TrapKey::F1;
  const std::vector<ReturnCase> cases = {
      {"returns at once", [](Traps&, int&) {}, TrapState::Armed, false, true, false},
      {"its key held down meanwhile",
       [](Traps& t, int&) {
         for (int i = 0; i < 20; ++i) {
           t.press(kKey);
           if (i % 3 == 0) checkTraps(t.keyboard);
         }
       },
       TrapState::Armed, true, true, false},
      {"turns the traps off", [](Traps& t, int&) { resetTraps(t.keyboard); }, TrapState::Off, false,
       false, false},
      {"arms its own trap with another handler",
       [](Traps& t, int& replacement) {
         armTrap(t.keyboard, kKey, [&replacement] { ++replacement; });
       },
       TrapState::Armed, false, true, true},
  };
  for (const ReturnCase& c : cases) {
    SCOPED_TRACE(c.name);
    resetTraps(keyboard);
    int entries = 0;
    int replacement = 0;
    armTrap(keyboard, kKey, [&] {
      ++entries;
      EXPECT_EQ(trap(kKey).state, TrapState::Stopped);
      if (entries == 1) c.body(*this, replacement);
    });
    press(kKey);
    checkTraps(keyboard);
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(trap(kKey).state, c.state);
    EXPECT_EQ(trap(kKey).latched, c.latchedAndDue);
    EXPECT_EQ(due(kKey), c.latchedAndDue);
    // A press latched meanwhile is entered at the next check, once.
    checkTimes(3);
    EXPECT_EQ(entries, c.latchedAndDue ? 2 : 1);
    press(kKey);
    checkTraps(keyboard);
    EXPECT_EQ(drainQueue(keyboard).size(), c.consumesItsKey ? 0u : 1u);
    EXPECT_EQ(replacement, c.pressEntersReplacement ? 1 : 0);
  }
}

TEST_F(Traps, AHandlerThatReplacesItselfKeepsRunningIntact) {
  // The capture lives on the heap: were the running handler destroyed by its
  // own armTrap, reading it afterwards would be caught by the sanitizer.
  std::string seen;
  const std::string mark(64, 'x');
  armTrap(keyboard, TrapKey::F1, [this, &seen, mark] {
    armTrap(keyboard, TrapKey::F1, [] {});
    resetTraps(keyboard);
    seen = mark;
  });
  press(TrapKey::F1);
  checkTraps(keyboard);
  EXPECT_EQ(seen, mark);
}

// --- Edge cases of play -----------------------------------------------------------

TEST_F(Traps, FivePressesWhileStoppedLatchOnePressEnteredOnceAfterArming) {
  constexpr TrapKey kKey = TrapKey::CursorDown;
  armTrap(keyboard, kKey, [&] {
    ++entered[at(kKey)];
    for (int i = 0; i < 5; ++i) {
      press(kKey);
      checkTraps(keyboard);  // the handler's own steps have checks
    }
    throw Abandon{};
  });
  press(kKey);
  check();
  EXPECT_EQ(entered[at(kKey)], 1);
  EXPECT_EQ(trap(kKey).state, TrapState::Stopped);
  EXPECT_TRUE(trap(kKey).latched);
  checkTimes(3);
  EXPECT_EQ(entered[at(kKey)], 1);  // stopped until armed again

  armTrap(keyboard, kKey, abandoning(kKey));
  check();
  EXPECT_EQ(entered[at(kKey)], 2);
  checkTimes(3);
  EXPECT_EQ(entered[at(kKey)], 2);
}

TEST_F(Traps, F1AndCursorDownAtOneCheckEnterCursorDownInsideF1) {
  std::vector<std::string> log;
  armTrap(keyboard, TrapKey::F1, [&] {
    log.push_back("F1");
    checkTraps(keyboard);
    log.push_back("F1 goes on");
  });
  armTrap(keyboard, TrapKey::CursorDown, [&] {
    log.push_back("down");
    throw Abandon{};
  });
  press(TrapKey::CursorDown);  // pressed first, but F1 has the lower key number
  press(TrapKey::F1);
  check();
  EXPECT_EQ(log, (std::vector<std::string>{"F1", "down"}));
  // Both were abandoned: F1 stays stopped until it is armed again.
  EXPECT_EQ(trap(TrapKey::F1).state, TrapState::Stopped);
  EXPECT_EQ(trap(TrapKey::CursorDown).state, TrapState::Stopped);
  press(TrapKey::F1);
  checkTimes(3);
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(Traps, OneHandlerPerCheckInKeyNumberOrder) {
  std::vector<TrapKey> order;
  for (TrapKey key : kAllTrapKeys)
    armTrap(keyboard, key, [&order, key] { order.push_back(key); });
  press(TrapKey::CursorDown);
  press(TrapKey::CursorUp);
  press(TrapKey::F1);
  check();
  EXPECT_EQ(order, std::vector<TrapKey>{TrapKey::F1});
  check();
  EXPECT_EQ(order, (std::vector<TrapKey>{TrapKey::F1, TrapKey::CursorUp}));
  check();
  check();
  EXPECT_EQ(order, (std::vector<TrapKey>{TrapKey::F1, TrapKey::CursorUp, TrapKey::CursorDown}));
  // With nothing left to do, a check is the one test of the attention flag again.
  EXPECT_FALSE(keyboard.attention.load());
}

TEST_F(Traps, DueTrapsAreEnteredFirstInFirstOut) {
  // Latch F1 and cursor down while stopped, then arm them in the reverse of
  // their key order; arming a trap that is already due keeps its place.
  for (TrapKey key : {TrapKey::F1, TrapKey::CursorDown}) {
    armTrap(keyboard, key, abandoning(key));
    press(key);
    check();
    press(key);
    check();
  }
  std::vector<TrapKey> order;
  auto logging = [&order](TrapKey key) { return [&order, key] { order.push_back(key); }; };
  armTrap(keyboard, TrapKey::CursorDown, logging(TrapKey::CursorDown));
  armTrap(keyboard, TrapKey::F1, logging(TrapKey::F1));
  armTrap(keyboard, TrapKey::CursorDown, logging(TrapKey::CursorDown));
  armTrap(keyboard, TrapKey::CursorUp, logging(TrapKey::CursorUp));
  press(TrapKey::CursorUp);
  EXPECT_EQ(dueQueue(), (std::vector<TrapKey>{TrapKey::CursorDown, TrapKey::F1}));
  checkTimes(4);
  EXPECT_EQ(order, (std::vector<TrapKey>{TrapKey::CursorDown, TrapKey::F1, TrapKey::CursorUp}));
}

TEST_F(Traps, AbandoningHandlersAMillionTimesLeavesNothingBehind) {
  // Each round is a pass of play: arm the three traps, press F1 and cursor down
  // together; cursor down is entered inside F1 and abandons both.
  armTrap(keyboard, TrapKey::CursorUp, abandoning(TrapKey::CursorUp));
  auto round = [this] {
    armTrap(keyboard, TrapKey::F1, [this] {
      ++entered[at(TrapKey::F1)];
      checkTraps(keyboard);
    });
    armTrap(keyboard, TrapKey::CursorDown, abandoning(TrapKey::CursorDown));
    press(TrapKey::F1);
    press(TrapKey::CursorDown);
    check();
  };
  constexpr int kRounds = 1'000'000;
  constexpr int kWindow = 100'000;
  for (int i = 0; i < kWindow; ++i)
    round();
  const support::HeapUsage afterFirst = support::heapUsage();
  for (int i = kWindow; i < kRounds; ++i)
    round();
  EXPECT_EQ(support::heapUsage(), afterFirst);
  EXPECT_EQ(entered[at(TrapKey::F1)], kRounds);
  EXPECT_EQ(entered[at(TrapKey::CursorDown)], kRounds);
  EXPECT_TRUE(dueQueue().empty());
}

// --- The recognition side on another thread ---------------------------------------

// Presses and ordinary keys from a second thread while the program's thread runs
// checks and reads the key queue. Every character must arrive, in order.
struct ConcurrentKeys : Traps {
  static constexpr int kRounds = 3000;

  static KeyEvent letter(int i) {
    return characterKey(30, static_cast<std::uint8_t>('a' + i % 26));
  }
  static std::vector<Text> letters() {
    std::vector<Text> all;
    for (int i = 0; i < kRounds; ++i)
      all.push_back(Text(1, static_cast<char>('a' + i % 26)));
    return all;
  }
  // The program's side: checks and reads until the recognition side is done and
  // nothing is left to collect (a few checks suffice then; a fault that keeps the
  // attention flag set must not keep the test running).
  std::vector<Text> runProgram(const std::atomic<bool>& done) {
    std::vector<Text> received;
    int checksAfterDone = 0;
    for (;;) {
      const bool finished = done.load();
      check();
      while (auto key = takeKey(keyboard)) {
        received.push_back(keyString(*key));
      }
      if (finished && (!keyboard.attention.load() || ++checksAfterDone > 100)) break;
      std::this_thread::yield();
    }
    return received;
  }
};

TEST_F(ConcurrentKeys, PressesOneAtATimeAreEachEnteredOnce) {
  std::array<std::atomic<int>, kTrapKeyCount> entries{};
  for (TrapKey key : kAllTrapKeys) {
    armTrap(keyboard, key, [&entries, key] { ++entries[at(key)]; });
  }
  std::atomic<bool> done{false};
  std::thread recognition([&] {
    for (int i = 0; i < kRounds; ++i) {
      keyboard.keyDown(letter(i));
      TrapKey key = kAllTrapKeys[i % kTrapKeyCount];
      const int before = entries[at(key)].load();
      press(key);
      // Wait until that press has been handled, so that none may collapse.
      while (entries[at(key)].load() == before) {
        std::this_thread::yield();
      }
    }
    done = true;
  });
  std::vector<Text> received = runProgram(done);
  recognition.join();
  EXPECT_EQ(received, letters());
  for (TrapKey key : kAllTrapKeys)
    EXPECT_EQ(entries[at(key)].load(), kRounds / kTrapKeyCount);
}

TEST_F(ConcurrentKeys, PressesPouringInCollapseIntoOneLatchPerStoppedTrap) {
  for (TrapKey key : kAllTrapKeys)
    armTrap(keyboard, key, abandoning(key));
  std::atomic<bool> done{false};
  std::thread recognition([&] {
    for (int i = 0; i < kRounds; ++i) {
      // Keep within the key queue's capacity; the program reads it meanwhile.
      if (i % 64 == 0) {
        while (!keyQueueEmpty(keyboard))
          std::this_thread::yield();
      }
      keyboard.keyDown(letter(i));
      press(kAllTrapKeys[i % kTrapKeyCount]);
    }
    done = true;
  });
  std::vector<Text> received = runProgram(done);
  recognition.join();
  EXPECT_EQ(received, letters());
  // Each trap is entered by its first collected press and stays stopped; the
  // rest collapse into at most one latch that arming enters exactly once.
  EXPECT_EQ(entered, (std::array<int, kTrapKeyCount>{1, 1, 1}));
  std::array<int, kTrapKeyCount> expected = entered;
  for (TrapKey key : kAllTrapKeys) {
    if (trap(key).latched) ++expected[at(key)];
    armTrap(keyboard, key, abandoning(key));
  }
  checkTimes(4);
  EXPECT_EQ(entered, expected);
}

}  // namespace
}  // namespace vorpax
