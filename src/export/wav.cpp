#include "export/wav.h"

#include <algorithm>

#include "audio/sound_queue.h"

namespace vorpax {
namespace {

void appendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::int64_t WaveScorer::unitsAt(ProgramTicks t) const {
  return static_cast<std::int64_t>(exportTime(timeline_, t)) * kWaveUnitsPerTick;
}

void WaveScorer::endBellBefore(ProgramTicks t) {
  if (!bellSounding_) return;
  bellSounding_ = false;
  // The next event comes after the bell's end: it fell silent by itself first;
  // one that comes earlier cuts it off.
  if (bellEnds_ <= t) push({unitsAt(bellEnds_), WaveEventKind::Off, 0});
}

void WaveScorer::push(const WaveEvent& event) {
  events_.push_back(event);
  toneLast_ = event.kind == WaveEventKind::Tone;
}

void WaveScorer::add(const SoundEvent& event) {
  const ProgramTicks t = timeOfEngineStep(event.step);
  endBellBefore(t);
  const std::int64_t at = unitsAt(t);
  switch (event.kind) {
    case SoundEvent::Kind::Tone:
      push({at, WaveEventKind::Tone, event.divisor});
      soundingUntil_ = t + timeOfEngineStep(event.steps);
      break;
    case SoundEvent::Kind::Beep:
      // The beep starts from silence: a tone in progress gives way to it.
      push({at, WaveEventKind::Off, 0});
      push({at, WaveEventKind::Tone, kBellDivisor});
      bellSounding_ = true;
      bellEnds_ = t + kBellTicks;
      soundingUntil_ = bellEnds_;
      break;
    case SoundEvent::Kind::Off:
    case SoundEvent::Kind::Stop:
      push({at, WaveEventKind::Off, 0});
      soundingUntil_ = t;
      break;
  }
}

void WaveScorer::settle(ProgramTicks t) {
  // Any event still to come is at t or later, so after a bell that ended by then.
  if (bellSounding_ && bellEnds_ <= t) endBellBefore(t);
}

std::int64_t WaveScorer::finish(ProgramTicks end) {
  endBellBefore(kNever);  // a bell still sounding ends by itself
  // A tone still sounding at the end stops at its own end.
  if (toneLast_) push({unitsAt(soundingUntil_), WaveEventKind::Off, 0});
  return unitsAt(std::max(end, soundingUntil_));
}

WaveScore waveScore(std::span<const SoundEvent> events, const ExportTimeline& timeline,
                    ProgramTicks end) {
  WaveScorer scorer(timeline);
  for (const SoundEvent& event : events)
    scorer.add(event);
  WaveScore score;
  score.length = scorer.finish(end);
  score.events = std::move(scorer.events());
  return score;
}

void SampleStream::settleBefore(ProgramTicks t) {
  if (finished_) return;
  scorer_.settle(t);
  // A sample is settled once it ends by t: every event still to come is at t
  // or later, and an event at a sample's very end belongs to the next sample.
  const auto units = static_cast<std::int64_t>(exportTime(timeline_, t)) * kWaveUnitsPerTick;
  settled_ = std::max(settled_, static_cast<std::uint64_t>(units / kWaveUnitsPerSample));
}

void SampleStream::finish(ProgramTicks end) {
  if (finished_) return;
  const std::int64_t length = scorer_.finish(end);
  length_ = static_cast<ProgramTicks>(length / kWaveUnitsPerTick);
  settled_ = std::max(settled_, static_cast<std::uint64_t>((length + kWaveUnitsPerSample - 1) /
                                                           kWaveUnitsPerSample));
  finished_ = true;
}

void SampleStream::render(std::span<std::int16_t> out) {
  std::vector<WaveEvent>& events = scorer_.events();
  const std::size_t taken = renderSquareWave(wave_, events, out, kSpeakerAmplitude);
  events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(taken));
  rendered_ += out.size();
}

std::vector<std::int16_t> soundSamples(std::span<const SoundEvent> events,
                                       const ExportTimeline& timeline, ProgramTicks end) {
  SampleStream stream(timeline);
  for (const SoundEvent& event : events)
    stream.add(event);
  stream.finish(end);
  std::vector<std::int16_t> samples(stream.settled());
  stream.render(samples);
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
