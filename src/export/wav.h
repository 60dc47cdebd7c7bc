#pragma once
// The run's sound as a WAV file (RIFF/WAVE, PCM, one channel, 44 100 Hz,
// 16 bits), rendered by the square wave the audio device plays
// (audio/square_wave.h) from the headless speaker's events at their program
// times, on the export's clock (export/timeline.h: a wait for a key lasts at
// most two seconds, as in the cast). The bell is the PC's beep: a square wave
// of 1 193 180 / 1331 Hz (about 896 Hz) for 0.2 s, cut off by whatever the
// speaker does next, since it has one voice. Silence fills the rest; the file
// lasts the whole run, and longer when a sound still sounds at its end, until
// that sound's own end.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "audio/square_wave.h"
#include "export/timeline.h"
#include "headless/headless.h"

namespace vorpax {

inline constexpr std::uint16_t kBellDivisor = 1331;
inline constexpr ProgramTicks kBellTicks = kTimerHz / 5;  // 0.2 s exactly

// The wave events of the speaker's events, in wave units of the export's
// clock, and where the last sound ends (or the run, at `end`, if later).
struct WaveScore {
  std::vector<WaveEvent> events;
  std::int64_t length = 0;  // wave units
};
WaveScore waveScore(std::span<const SoundEvent> events, const ExportTimeline& timeline,
                    ProgramTicks end);

// The score made as the speaker's events come, for exports written as the run
// goes: the same wave events as waveScore gives at the end.
class WaveScorer {
 public:
  explicit WaveScorer(const ExportTimeline& timeline) : timeline_(timeline) {}
  // The next event of the speaker.
  void add(const SoundEvent& event);
  // No event of the speaker comes before program time t any more: a bell that
  // fell silent by itself by then has its end noted.
  void settle(ProgramTicks t);
  // The run ended at `end`: a sound still sounding ends by itself. Returns the
  // score's length (wave units), to the end of the run or of that sound.
  std::int64_t finish(ProgramTicks end);
  // The wave events so far; a renderer may take those it has rendered away.
  std::vector<WaveEvent>& events() { return events_; }

 private:
  std::int64_t unitsAt(ProgramTicks t) const;
  void push(const WaveEvent& event);
  void endBellBefore(ProgramTicks t);

  const ExportTimeline& timeline_;
  std::vector<WaveEvent> events_;
  bool toneLast_ = false;  // the last event pushed (rendered or not) is a tone's
  // Where the sound in progress ends by itself: a tone after its steps (unless
  // the next one takes over), the bell after 0.2 s.
  ProgramTicks soundingUntil_ = 0;
  bool bellSounding_ = false;  // the bell sounds, and nothing has happened since
  ProgramTicks bellEnds_ = 0;
};

// The run's samples rendered as the run goes, a stretch at a time, each sample
// once nothing later can change it: the same samples as soundSamples gives.
// Only the events not rendered yet are kept.
class SampleStream {
 public:
  explicit SampleStream(const ExportTimeline& timeline) : scorer_(timeline), timeline_(timeline) {}
  void add(const SoundEvent& event) { scorer_.add(event); }
  // Every event of the speaker before program time t has been added: the
  // samples before t on the export's clock are settled.
  void settleBefore(ProgramTicks t);
  // The run ended at `end`, every event added: all samples are settled, up to
  // the end of the run or of a sound still sounding then.
  void finish(ProgramTicks end);
  bool finished() const { return finished_; }
  // Once finished: where the sound ends on the export's clock, in ticks.
  ProgramTicks length() const { return length_; }
  std::uint64_t settled() const { return settled_; }
  std::uint64_t rendered() const { return rendered_; }
  // Renders the next out.size() samples, which must be settled.
  void render(std::span<std::int16_t> out);

 private:
  WaveScorer scorer_;
  const ExportTimeline& timeline_;
  SquareWave wave_;
  std::uint64_t settled_ = 0;
  std::uint64_t rendered_ = 0;
  bool finished_ = false;
  ProgramTicks length_ = 0;
};

// The samples of the whole run: the score rendered from silence at position 0.
std::vector<std::int16_t> soundSamples(std::span<const SoundEvent> events,
                                       const ExportTimeline& timeline, ProgramTicks end);

// A WAV file of these samples (44 100 Hz, mono, 16-bit little-endian PCM).
std::string wavFile(std::span<const std::int16_t> samples);

}  // namespace vorpax
