#pragma once
// The program's output, paced: a live pacer that lets the program run ahead of
// real time while nothing it does can be seen or heard has the program's
// thread catch up first whenever something can. The display is shown only
// what changed, each change once real time has reached the program time it
// was made at; a sound event reaches the speaker once real time is near
// enough to its own program time for the speaker to place it.

#include "pc/screen_copy.h"
#include "platform/display.h"
#include "platform/program_clock.h"
#include "platform/speaker.h"

namespace vorpax {

// How near real time must be to a sound event's program time before the
// speaker hears of it: events came up to this much early while the program
// was paced on a beat of 1/120 s, and the speaker's schedule takes that.
inline constexpr ProgramTicks kSoundLead = kTimerHz / 120;

// A frame of program time (1/60 s): a pacer by changes asks for a present at
// the first deadline of each frame, so that the changes within one frame are
// shown together, as they are shown on a beat.
inline constexpr ProgramTicks kFrameTicks = kTimerHz / 60;

// How far ahead of real time the program runs at most, paced by changes,
// before it waits at a deadline for real time to reach it (a key that comes
// ends the wait). A key is taken at the program's first deadline after it
// came: this keeps that within a frame and a deadline of its coming, and
// where nothing changes the program wakes every other deadline or so.
inline constexpr ProgramTicks kRunAhead = kFrameTicks;

// What the pacer in use lets the program's thread wait for.
class OutputPace {
 public:
  virtual ~OutputPace() = default;
  // The screen changed and is to be shown: returns once real time has reached
  // the program time of the pacer's last call, and a 1/60 s frame of real
  // time has passed since the last change shown.
  virtual void awaitShow() = 0;
  // A sound event at program time `at` is to reach the speaker: returns once
  // real time is within kSoundLead of it.
  virtual void awaitSound(ProgramTicks at) = 0;
  // A run of sound starts from silence at program time `at`: returns once real
  // time has reached it. The speaker places a run by when its first event
  // comes, so that one comes at its own time, not up to kSoundLead before it.
  virtual void awaitSoundStart(ProgramTicks at) = 0;
};

class PacedDisplay final : public Display {
 public:
  PacedDisplay(Display& display, OutputPace& pace) : display_(display), pace_(pace) {}
  void present(const ScreenView& view) override;

 private:
  Display& display_;
  OutputPace& pace_;
  ScreenCopy shown_;
  bool shownAny_ = false;
};

// Without a device to hear them (`audible` false) tones are nothing to wait
// for: only the bell, which rings all the same, is paced. The first tone after
// silence (the speaker turned off or the sound stopped) starts a run.
class PacedSpeaker final : public Speaker {
 public:
  PacedSpeaker(Speaker& speaker, OutputPace& pace, bool audible)
      : speaker_(speaker), pace_(pace), audible_(audible) {}
  void toneStarted(std::uint64_t step, std::uint16_t divisor, std::uint16_t steps) override;
  void speakerOff(std::uint64_t step) override;
  void soundStopped(std::uint64_t step) override;
  void bell(std::uint64_t step) override;

 private:
  void awaitTone(std::uint64_t step, bool start);

  Speaker& speaker_;
  OutputPace& pace_;
  bool audible_;
  bool sounding_ = false;  // a tone has started since the last silence
};

}  // namespace vorpax
