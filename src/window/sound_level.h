#pragma once
// The speaker's level as the window's keys set it: ten steps of 3 dB down
// from the sound as the game makes it (level 10), and 0 for none; muting
// keeps the level for the next unmute.

#include <algorithm>
#include <cmath>

namespace vorpax {

inline constexpr int kLoudestSoundLevel = 10;

struct SoundLevel {
  int level = kLoudestSoundLevel;  // 0..kLoudestSoundLevel
  bool muted = false;
  friend bool operator==(const SoundLevel&, const SoundLevel&) = default;
};

// One step down or up (an unmute as well, from the level kept).
inline SoundLevel quieter(SoundLevel sound) {
  return SoundLevel{std::max(0, sound.level - 1), false};
}
inline SoundLevel louder(SoundLevel sound) {
  return SoundLevel{std::min(kLoudestSoundLevel, sound.level + 1), false};
}
inline SoundLevel toggledMute(SoundLevel sound) {
  return SoundLevel{sound.level, !sound.muted};
}

// The factor on the samples: 1 at the loudest, half the power a step below.
inline double soundGain(SoundLevel sound) {
  if (sound.muted || sound.level <= 0) return 0.0;
  return std::pow(2.0, (sound.level - kLoudestSoundLevel) / 2.0);
}

}  // namespace vorpax
