#pragma once
// Reads a WAV file and measures the square waves in it from the samples alone:
// where each sound starts and ends, and the pitch of every half-cycle, to a
// fraction of a sample. A sample is the wave's level averaged over it, so the
// one that holds an edge tells where in it the edge lies.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorpax::support {

struct WavData {
  int format = 0;  // 1: PCM
  int channels = 0;
  int sampleRate = 0;
  int bytesPerSecond = 0;
  int blockAlign = 0;
  int bitsPerSample = 0;
  std::vector<std::int16_t> samples;
};

inline std::uint32_t littleEndian(std::string_view bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

// The file's fmt and data chunks, or nothing when it is no RIFF/WAVE file whose
// sizes agree with its length.
inline std::optional<WavData> readWav(std::string_view file) {
  if (file.size() < 12 || file.substr(0, 4) != "RIFF" || file.substr(8, 4) != "WAVE") return {};
  if (littleEndian(file, 4, 4) != file.size() - 8) return {};
  WavData wav;
  bool haveFormat = false;
  bool haveData = false;
  for (std::size_t at = 12; at + 8 <= file.size();) {
    const std::string_view id = file.substr(at, 4);
    const std::size_t size = littleEndian(file, at + 4, 4);
    const std::size_t body = at + 8;
    if (body + size > file.size()) return {};
    if (id == "fmt ") {
      if (size < 16) return {};
      wav.format = static_cast<int>(littleEndian(file, body, 2));
      wav.channels = static_cast<int>(littleEndian(file, body + 2, 2));
      wav.sampleRate = static_cast<int>(littleEndian(file, body + 4, 4));
      wav.bytesPerSecond = static_cast<int>(littleEndian(file, body + 8, 4));
      wav.blockAlign = static_cast<int>(littleEndian(file, body + 12, 2));
      wav.bitsPerSample = static_cast<int>(littleEndian(file, body + 14, 2));
      haveFormat = true;
    } else if (id == "data") {
      if (!haveFormat || wav.bitsPerSample != 16 || size % 2 != 0) return {};
      for (std::size_t i = 0; i < size; i += 2)
        wav.samples.push_back(static_cast<std::int16_t>(littleEndian(file, body + i, 2)));
      haveData = true;
    }
    at = body + size + size % 2;  // chunks are padded to an even length
  }
  if (!haveFormat || !haveData) return {};
  return wav;
}

// A stretch of one pitch: its timer divisor, from its first half-cycle's start
// to the next pitch's (or the sound's end); times in samples.
struct MeasuredTone {
  int divisor = 0;
  double start = 0;
  double end = 0;
};

// A stretch of sound between silences (two zero samples or more).
struct MeasuredSound {
  double start = 0;
  double end = 0;
  std::vector<MeasuredTone> tones;
};

// The divisor whose half-cycle lasts this many samples at this rate.
inline int divisorOfHalfCycle(double samples, int sampleRate) {
  return static_cast<int>(std::lround(samples * 2.0 * 1'193'180.0 / sampleRate));
}

// The square waves of the given amplitude in the samples, which start high
// from silence and change level at most once a sample (divisors of 60 and more).
inline std::vector<MeasuredSound> measureSounds(std::span<const std::int16_t> samples,
                                                int amplitude, int sampleRate) {
  std::vector<MeasuredSound> sounds;
  const double a = amplitude;
  std::size_t i = 0;
  while (i < samples.size()) {
    if (samples[i] == 0) {
      ++i;
      continue;
    }
    // The sound runs to the last non-zero sample before two zeros.
    std::size_t last = i;
    for (std::size_t j = i; j < samples.size(); ++j) {
      if (samples[j] != 0) {
        last = j;
      } else if (j + 1 >= samples.size() || samples[j + 1] == 0) {
        break;
      }
    }
    MeasuredSound sound;
    sound.start = static_cast<double>(i) + 1.0 - samples[i] / a;  // it starts high
    sound.end = static_cast<double>(last) + std::abs(samples[last]) / a;
    std::vector<double> edges{sound.start};
    bool high = true;
    for (std::size_t j = i + 1; j < last; ++j) {
      const double v = samples[j] / a;
      if (high && samples[j] < amplitude) {
        edges.push_back(static_cast<double>(j) + (v + 1.0) / 2.0);  // high for (v + 1) / 2
        high = false;
      } else if (!high && samples[j] > -amplitude) {
        edges.push_back(static_cast<double>(j) + (1.0 - v) / 2.0);  // low for (1 - v) / 2
        high = true;
      }
    }
    // Whole half-cycles between edges; the last one, cut by the end, keeps the pitch before it.
    for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
      const int divisor = divisorOfHalfCycle(edges[k + 1] - edges[k], sampleRate);
      if (sound.tones.empty() || sound.tones.back().divisor != divisor) {
        if (!sound.tones.empty()) sound.tones.back().end = edges[k];
        sound.tones.push_back({divisor, edges[k], 0});
      }
    }
    if (sound.tones.empty())
      sound.tones.push_back({0, sound.start, 0});  // shorter than a half-cycle
    sound.tones.back().end = sound.end;
    sounds.push_back(sound);
    i = last + 1;
  }
  return sounds;
}

// Samples of one engine step at this rate: 2048 / 1 193 180 s.
inline double samplesPerStep(int sampleRate) {
  return 2048.0 * sampleRate / 1'193'180.0;
}

// Whether the sound is exactly a run of tones of these divisors, `steps` engine
// steps each, back to back from its start: the first starts the sound; each
// next one takes over at the first edge after its own step (within a
// half-cycle of the pitch before it); the sound ends at the last one's end.
// Returns what differs, or an empty text.
inline std::string toneRunFault(const MeasuredSound& sound, std::span<const int> divisors,
                                int steps, int sampleRate) {
  const double step = samplesPerStep(sampleRate);
  if (sound.tones.size() != divisors.size()) {
    return std::to_string(sound.tones.size()) + " tones, not " + std::to_string(divisors.size());
  }
  for (std::size_t k = 0; k < divisors.size(); ++k) {
    const MeasuredTone& tone = sound.tones[k];
    const std::string which = "tone " + std::to_string(k + 1);
    if (tone.divisor != divisors[k]) {
      return which + " has divisor " + std::to_string(tone.divisor) + ", not " +
             std::to_string(divisors[k]);
    }
    const double due = sound.start + static_cast<double>(k) * steps * step;
    const double halfCycleBefore =
        k == 0 ? 0.0 : divisors[k - 1] * static_cast<double>(sampleRate) / (2.0 * 1'193'180.0);
    if (tone.start < due - 0.01 || tone.start > due + halfCycleBefore + 0.01) {
      return which + " starts at sample " + std::to_string(tone.start) + ", not " +
             std::to_string(due) + " (or up to half a cycle later)";
    }
  }
  const double end = sound.start + static_cast<double>(divisors.size()) * steps * step;
  if (std::abs(sound.end - end) > 0.01) {
    return "the sound ends at sample " + std::to_string(sound.end) + ", not " + std::to_string(end);
  }
  return "";
}

}  // namespace vorpax::support
