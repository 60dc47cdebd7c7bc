#include "export/wav.h"

#include <algorithm>

#include "audio/sound_queue.h"

namespace vorpax {
namespace {

std::int64_t unitsAt(const ExportTimeline& timeline, ProgramTicks t) {
  return static_cast<std::int64_t>(exportTime(timeline, t)) * kWaveUnitsPerTick;
}

void appendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

WaveScore waveScore(std::span<const SoundEvent> events, const ExportTimeline& timeline,
                    ProgramTicks end) {
  WaveScore score;
  // Where the sound in progress ends by itself: a tone after its steps (unless
  // the next one takes over), the bell after 0.2 s.
  ProgramTicks soundingUntil = 0;
  bool bellSounding = false;  // the bell sounds, and nothing has happened since
  ProgramTicks bellEnds = 0;
  auto endBellBefore = [&](ProgramTicks t) {
    if (!bellSounding) return;
    bellSounding = false;
    // The next event comes after the bell's end: it fell silent by itself first;
    // one that comes earlier cuts it off.
    if (bellEnds <= t) score.events.push_back({unitsAt(timeline, bellEnds), WaveEventKind::Off, 0});
  };
  for (const SoundEvent& event : events) {
    const ProgramTicks t = timeOfEngineStep(event.step);
    endBellBefore(t);
    const std::int64_t at = unitsAt(timeline, t);
    switch (event.kind) {
      case SoundEvent::Kind::Tone:
        score.events.push_back({at, WaveEventKind::Tone, event.divisor});
        soundingUntil = t + timeOfEngineStep(event.steps);
        break;
      case SoundEvent::Kind::Beep:
        // The beep starts from silence: a tone in progress gives way to it.
        score.events.push_back({at, WaveEventKind::Off, 0});
        score.events.push_back({at, WaveEventKind::Tone, kBellDivisor});
        bellSounding = true;
        bellEnds = t + kBellTicks;
        soundingUntil = bellEnds;
        break;
      case SoundEvent::Kind::Off:
      case SoundEvent::Kind::Stop:
        score.events.push_back({at, WaveEventKind::Off, 0});
        soundingUntil = t;
        break;
    }
  }
  endBellBefore(kNever);  // a bell still sounding ends by itself
  const ProgramTicks last = std::max(end, soundingUntil);
  score.length = unitsAt(timeline, last);
  // A tone still sounding at the end stops at its own end.
  if (!score.events.empty() && score.events.back().kind == WaveEventKind::Tone)
    score.events.push_back({unitsAt(timeline, soundingUntil), WaveEventKind::Off, 0});
  return score;
}

std::vector<std::int16_t> soundSamples(std::span<const SoundEvent> events,
                                       const ExportTimeline& timeline, ProgramTicks end) {
  const WaveScore score = waveScore(events, timeline, end);
  const auto count =
      static_cast<std::size_t>((score.length + kWaveUnitsPerSample - 1) / kWaveUnitsPerSample);
  std::vector<std::int16_t> samples(count);
  SquareWave wave;
  renderSquareWave(wave, score.events, samples, kSpeakerAmplitude);
  return samples;
}

std::string wavFile(std::span<const std::int16_t> samples) {
  constexpr std::uint32_t kChannels = 1;
  constexpr std::uint32_t kBytesPerSample = 2;
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * kBytesPerSample);
  std::string out;
  out.reserve(44 + dataBytes);
  out += "RIFF";
  appendLittleEndian(out, 36 + dataBytes, 4);
  out += "WAVE";
  out += "fmt ";
  appendLittleEndian(out, 16, 4);  // the fmt chunk's size
  appendLittleEndian(out, 1, 2);   // PCM
  appendLittleEndian(out, kChannels, 2);
  appendLittleEndian(out, kAudioSampleRate, 4);
  appendLittleEndian(out, kAudioSampleRate * kChannels * kBytesPerSample, 4);  // bytes a second
  appendLittleEndian(out, kChannels * kBytesPerSample, 2);                     // block align
  appendLittleEndian(out, 8 * kBytesPerSample, 2);                             // bits a sample
  out += "data";
  appendLittleEndian(out, dataBytes, 4);
  const std::size_t header = out.size();
  out.resize(header + dataBytes);
  char* data = out.data() + header;
  for (std::int16_t sample : samples) {
    const auto bits = static_cast<std::uint16_t>(sample);
    *data++ = static_cast<char>(bits & 0xFF);
    *data++ = static_cast<char>(bits >> 8);
  }
  return out;
}

}  // namespace vorpax
