#pragma once
// Headless stand-ins for the PC's display, speaker and clock: everything runs
// on virtual program time, deterministically, and nothing ever sleeps.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "headless/key_script.h"
#include "platform/display.h"
#include "platform/key_event.h"
#include "platform/pacer.h"
#include "platform/speaker.h"
#include "platform/system.h"

namespace vorpax {

// Counts presentations and keeps nothing else: the headless driver reads the
// text screen itself.
class CountingDisplay final : public Display {
 public:
  void present(const ScreenView&) override { ++presents; }
  std::uint64_t presents = 0;
};

struct SoundEvent {
  enum class Kind { Tone, Off, Stop, Beep };
  Kind kind = Kind::Tone;
  std::uint64_t step = 0;
  std::uint16_t divisor = 0;  // Tone only
  std::uint16_t steps = 0;    // Tone only
  friend bool operator==(const SoundEvent&, const SoundEvent&) = default;
};

// Records everything the tone engine produces.
class RecordingSpeaker final : public Speaker {
 public:
  void toneStarted(std::uint64_t step, std::uint16_t divisor, std::uint16_t steps) override;
  void speakerOff(std::uint64_t step) override;
  void soundStopped(std::uint64_t step) override;
  void bell(std::uint64_t step) override;

  std::vector<SoundEvent> events;
};

// The sound log: `tone START DIVISOR STEPS`, `beep STEP`, `stop STEP`, a line each.
std::string formatSoundLog(const std::vector<SoundEvent>& events);

// The exit code of a run whose script ran out of keys.
inline constexpr int kExitKeysExhausted = 3;

// Raised when the program waits for a key and no scripted key is left: the run
// stops there.
struct KeysExhausted : RunStopped {
  KeysExhausted() : RunStopped{kExitKeysExhausted} {}
};

// A key event with the program time at which it is to be recognised, or none:
// then it is delivered when the program next finds the key queue empty while
// waiting for a key.
struct ScriptedKey {
  std::optional<ProgramTicks> at;  // absolute program time
  KeyEvent event;
};

// Where a screen event of the script has the screen dump written.
using ScreenDumpRequest = std::function<void(const std::string& file)>;

// Delivers scripted events on virtual time: key events into a KeySink, screen
// dumps through a callback. Events are delivered strictly in the order given.
class ScriptedPacer final : public Pacer {
 public:
  explicit ScriptedPacer(KeySink& sink, ScreenDumpRequest dumpScreen = {})
      : sink_(sink), dumpScreen_(std::move(dumpScreen)) {}

  // Appends events; timed ones must come in non-decreasing time order.
  void push(ScriptedKey key);
  void pressAt(ProgramTicks at, KeyEvent event) { push({at, event}); }
  void pressWhenIdle(KeyEvent event) { push({std::nullopt, event}); }
  // A key `ticks` after the event before it is delivered.
  void pressAfter(ProgramTicks ticks, KeyEvent event);
  // Appends one event of a key script: its keys are delivered together; a
  // relative time counts from the moment the event before it is delivered.
  void push(const ScriptEvent& event);
  void setScreenDump(ScreenDumpRequest dumpScreen) { dumpScreen_ = std::move(dumpScreen); }
  bool exhausted() const { return first_ == script_.size(); }
  // When the next event is due, or kNever when it waits for the program to
  // idle (or there is none).
  ProgramTicks nextDeadline() const;
  // How many keys have been delivered so far.
  std::size_t keysDelivered() const { return keysDelivered_; }

  PaceDecision reachTime(ProgramTicks now) override;
  ProgramTicks idle(ProgramTicks now, IdleKind kind) override;

 private:
  struct Pending {
    enum class Timing { WhenIdle, At, After } timing = Timing::WhenIdle;
    bool dumpsScreen = false;    // the next of screenFiles_
    std::uint32_t keyCount = 0;  // the next ones of keys_
    ProgramTicks ticks = 0;      // At: program time; After: since the previous delivery
  };

  void pushPending(Pending pending, std::span<const KeyEvent> keys,
                   const std::optional<std::string>& screenFile);
  // Delivers the first pending event at program time now.
  void deliverFirst(ProgramTicks now);

  KeySink& sink_;
  ScreenDumpRequest dumpScreen_;
  // The events, their keys and their screen files in order, each from its first
  // one not yet delivered; all three are emptied once everything is delivered.
  // A script of thousands of single keys thus costs no allocation a key.
  std::vector<Pending> script_;
  std::size_t first_ = 0;
  std::vector<KeyEvent> keys_;
  std::size_t firstKey_ = 0;
  std::vector<std::string> screenFiles_;
  std::size_t firstFile_ = 0;
  ProgramTicks lastDelivery_ = 0;  // the program's start until the first delivery
  std::size_t keysDelivered_ = 0;
};

}  // namespace vorpax
