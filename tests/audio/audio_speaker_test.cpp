#include "audio/audio_speaker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audio/square_wave.h"
#include "audio/wave_schedule.h"
#include "support/temporary_directory.h"

namespace vorpax {
namespace {

using namespace std::chrono_literals;

// The audio-device tests play through SDL2's disk driver.

std::uintmax_t fileSize(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? static_cast<std::uintmax_t>(status.st_size) : 0;
}

std::vector<std::int16_t> readSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// SDL's disk driver set up to write to a file in a directory of its own;
// afterwards (also when a test fails) the directory is gone and the driver is
// no longer chosen.
class DiskAudio {
 public:
  DiskAudio() : path_((directory_.path() / "samples.raw").string()) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
  }
  ~DiskAudio() {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }
  DiskAudio(const DiskAudio&) = delete;
  DiskAudio& operator=(const DiskAudio&) = delete;
  const std::string& path() const { return path_; }
  // The next opening of the device writes to a fresh file (each one starts its
  // file afresh); call only while the device is closed.
  const std::string& nextFile() {
    path_ = (directory_.path() / ("samples" + std::to_string(++files_) + ".raw")).string();
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
    return path_;
  }

 private:
  support::TemporaryDirectory directory_{"vorpax-audio"};
  std::string path_;
  int files_ = 0;
};

// Waits (20 s at most) until the condition holds; says whether it did.
bool waitFor(const std::function<bool()>& condition) {
  const auto giveUp = std::chrono::steady_clock::now() + 20s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The bytes of a file of `sound` samples past the latency and some to spare.
std::uintmax_t bytesFor(std::int64_t sound) {
  return 2 * static_cast<std::uintmax_t>(kAudioLatencyUnits / kWaveUnitsPerSample + sound + 4096);
}

// What a file holds of a single tone: its first and last sounding sample and
// the times the wave changes sign in between.
struct HeardTone {
  std::int64_t first = -1;
  std::int64_t last = -1;
  int crossings = 0;
};

HeardTone hear(const std::vector<std::int16_t>& samples) {
  HeardTone tone;
  for (std::int64_t n = 0; n < static_cast<std::int64_t>(samples.size()); ++n) {
    const std::int16_t v = samples[static_cast<std::size_t>(n)];
    if (v == 0) continue;
    if (tone.first < 0) tone.first = n;
    if (tone.last >= 0 && (v > 0) != (samples[static_cast<std::size_t>(tone.last)] > 0))
      ++tone.crossings;
    tone.last = n;
  }
  return tone;
}

// Plays the events through SDL's disk driver, which writes every sample the
// callback renders to a file at the device's own pace, and returns the samples
// once the file holds `sound` samples past the latency.
std::vector<std::int16_t> playOnDisk(const std::function<void(AudioSpeaker&)>& events,
                                     std::int64_t sound) {
  DiskAudio disk;
  const std::string& path = disk.path();
  {
    AudioSpeaker speaker(nullptr);
    EXPECT_TRUE(speaker.audible());
    events(speaker);
    const std::uintmax_t wanted = bytesFor(sound);
    EXPECT_TRUE(waitFor([&] { return fileSize(path) >= wanted; }))
        << "the audio device did not play";
  }
  return readSamples(path);
}

// The sample positions (interpolated within a sample) where the wave changes sign.
std::vector<double> signChanges(const std::vector<std::int16_t>& samples) {
  std::vector<double> changes;
  for (std::size_t n = 1; n < samples.size(); ++n) {
    const int a = samples[n - 1];
    const int b = samples[n];
    if ((a > 0 && b <= 0) || (a < 0 && b >= 0)) {
      changes.push_back(static_cast<double>(n - 1) + static_cast<double>(a) / (a - b));
    }
  }
  return changes;
}

// tone(55, 1) through the real device path: SDL's disk driver writes every
// sample the callback renders to a file, at the device's own pace.
TEST(AudioSpeaker, PlaysTheToneOnTheAudioDevice) {
  const std::int64_t toneSamples = 33 * kWaveUnitsPerStep / kWaveUnitsPerSample;  // 2497
  const std::vector<std::int16_t> samples = playOnDisk(
      [](AudioSpeaker& speaker) {
        speaker.toneStarted(1000, 21'694, 33);
        speaker.speakerOff(1033);
      },
      toneSamples);

  std::int64_t first = -1;
  std::int64_t last = -1;
  int crossings = 0;
  for (std::int64_t n = 0; n < static_cast<std::int64_t>(samples.size()); ++n) {
    ASSERT_LE(std::abs(static_cast<int>(samples[n])), kSpeakerAmplitude);
    if (samples[n] == 0) continue;
    if (first < 0) first = n;
    if (last >= 0 && (samples[n] > 0) != (samples[last] > 0)) ++crossings;
    last = n;
  }
  ASSERT_GE(first, 0) << "nothing sounded";
  // One latency ahead of where the audio was when the tone came (at least a buffer on).
  EXPECT_GE(first, kAudioLatencyUnits / kWaveUnitsPerSample);
  EXPECT_NEAR(static_cast<double>(last - first + 1), static_cast<double>(toneSamples), 1.5);
  // 33 steps of 55 Hz: 56.6 ms, six edges after the first half-cycle.
  EXPECT_EQ(crossings, 6);
}

// The explosion through the real device path: sixteen tones of 300 to 315 Hz,
// seven steps each, back to back.
TEST(AudioSpeaker, PlaysTheExplosionAsSixteenGaplessTones) {
  constexpr std::uint64_t kStart = 1000;
  const std::int64_t sweepSamples = 112 * kWaveUnitsPerStep / kWaveUnitsPerSample;  // 8478
  const std::vector<std::int16_t> samples = playOnDisk(
      [&](AudioSpeaker& speaker) {
        for (int i = 0; i < 16; ++i) {
          speaker.toneStarted(kStart + 7 * static_cast<std::uint64_t>(i),
                              static_cast<std::uint16_t>(1193180 / (300 + i)), 7);
        }
        speaker.speakerOff(kStart + 112);
      },
      sweepSamples);
  ASSERT_FALSE(samples.empty());
  std::int64_t first = -1;
  std::int64_t last = -1;
  for (std::int64_t n = 0; n < static_cast<std::int64_t>(samples.size()); ++n) {
    if (samples[static_cast<std::size_t>(n)] == 0) continue;
    if (first < 0) first = n;
    last = n;
  }
  ASSERT_GE(first, 0) << "nothing sounded";
  EXPECT_NEAR(static_cast<double>(last - first + 1), static_cast<double>(sweepSamples), 1.5);
  // No gap: the wave never rests at 0 between its first and last sample.
  for (std::int64_t n = first; n <= last; ++n) {
    ASSERT_NE(samples[static_cast<std::size_t>(n)], 0) << "silence at sample " << n - first;
  }
  // Each tone's pitch, from the sign changes inside its seven steps.
  const std::vector<std::int16_t> sweep(samples.begin() + first, samples.begin() + last + 1);
  const std::vector<double> changes = signChanges(sweep);
  const double toneSamples =
      7.0 * static_cast<double>(kWaveUnitsPerStep) / static_cast<double>(kWaveUnitsPerSample);
  for (int i = 0; i < 16; ++i) {
    std::vector<double> inside;
    for (double t : changes) {
      if (t > toneSamples * i && t < toneSamples * (i + 1)) inside.push_back(t);
    }
    ASSERT_GE(inside.size(), 5u) << "tone " << i;
    // Each half-cycle starts at a change and lasts 44100 / (2 f) samples.
    const double halfCycle = (inside.back() - inside.front()) / (inside.size() - 1);
    const double heard = 44100.0 / (2 * halfCycle);
    EXPECT_NEAR(heard, 1193180.0 / (1193180 / (300 + i)), 0.4) << "tone " << i;
  }
}

// tone(55, 1), two seconds of silence, in which the speaker shuts the device,
// and tone(55, 1) again: the reopened device plays the second tone as exactly
// as the first, and starts it as soon.
TEST(AudioSpeaker, ReopensAfterSilenceWithTheToneIntact) {
  const std::int64_t toneSamples = 33 * kWaveUnitsPerStep / kWaveUnitsPerSample;
  const std::uint64_t silence = 2 * kTimerHz / kTicksPerEngineStep;  // 2 s of steps
  DiskAudio disk;
  const std::string firstFile = disk.path();
  std::string secondFile;
  {
    AudioSpeaker speaker(nullptr);
    ASSERT_TRUE(speaker.audible());
    speaker.toneStarted(1000, 21'694, 33);
    speaker.speakerOff(1033);
    ASSERT_TRUE(waitFor([&] { return !speaker.deviceOpen(); })) << "the device stayed open";
    EXPECT_GE(fileSize(firstFile), bytesFor(toneSamples));
    EXPECT_EQ(speaker.counters().opens, 1u);
    secondFile = disk.nextFile();
    speaker.toneStarted(1033 + silence, 21'694, 33);
    speaker.speakerOff(1033 + silence + 33);
    EXPECT_TRUE(waitFor([&] { return fileSize(secondFile) >= bytesFor(toneSamples); }))
        << "the reopened device did not play";
    EXPECT_TRUE(speaker.deviceOpen());
    EXPECT_EQ(speaker.counters().opens, 2u);
    EXPECT_EQ(speaker.counters().lateEvents, 0u);
  }
  const HeardTone before = hear(readSamples(firstFile));
  const HeardTone after = hear(readSamples(secondFile));
  for (const HeardTone& tone : {before, after}) {
    ASSERT_GE(tone.first, 0) << "nothing sounded";
    EXPECT_NEAR(static_cast<double>(tone.last - tone.first + 1), static_cast<double>(toneSamples),
                1.5);
    EXPECT_EQ(tone.crossings, 6);
  }
  // Each opening starts the tone in the device's second buffer at the
  // soonest (its first is rendered before the device has shown how far ahead
  // of real time it runs), and after its first two buffers and the jitter
  // buffer's floor at the latest: the reopened one too, even where a busy
  // machine made the first opening grow its buffer.
  const std::int64_t floor = kJitterFloorUnits / kWaveUnitsPerSample + 1;
  EXPECT_GE(before.first, kSpeakerBufferSamples);
  EXPECT_GE(after.first, kSpeakerBufferSamples);
  EXPECT_LE(before.first, 2 * kMaxAudioBufferSamples + floor);
  EXPECT_LE(after.first, 2 * kMaxAudioBufferSamples + floor);
}

// A tone, then the bell at its end, as beep() sends them: the bell is rung
// once the audio has rendered the tone's last sample, on the device still open.
TEST(AudioSpeaker, RingsTheBellWhenTheAudioReachesIt) {
  const std::int64_t toneSamples = 33 * kWaveUnitsPerStep / kWaveUnitsPerSample;
  DiskAudio disk;
  std::atomic<std::int64_t> rungAt{-1};  // samples rendered when the bell rang
  std::atomic<int> rings{0};
  std::atomic<bool> rungOpen{false};
  AudioSpeaker* ringing = nullptr;
  {
    AudioSpeaker speaker([&] {
      rungAt = ringing->renderedSamples();
      rungOpen = ringing->deviceOpen();
      ++rings;
    });
    ringing = &speaker;
    ASSERT_TRUE(speaker.audible());
    speaker.toneStarted(1000, 3977, 33);
    speaker.speakerOff(1033);
    speaker.bell(1033);
    EXPECT_TRUE(waitFor([&] { return rings > 0; })) << "the bell never rang";
    EXPECT_TRUE(waitFor([&] { return fileSize(disk.path()) >= bytesFor(toneSamples); }));
  }
  const HeardTone tone = hear(readSamples(disk.path()));
  ASSERT_GE(tone.first, 0) << "nothing sounded";
  EXPECT_EQ(rings, 1);
  EXPECT_GT(rungAt, tone.last);
  EXPECT_TRUE(rungOpen);
}

// At rest the device is shut, and then the bell rings at once, on the calling
// thread; an end of sound with nothing sounding opens nothing.
TEST(AudioSpeaker, AtRestTheBellRingsAtOnce) {
  DiskAudio disk;
  int bells = 0;
  AudioSpeaker speaker([&] { ++bells; }, AudioSpeakerOptions{.closeAfterSilence = 0ms});
  ASSERT_TRUE(speaker.audible());
  ASSERT_TRUE(waitFor([&] { return !speaker.deviceOpen(); })) << "the device stayed open";
  speaker.speakerOff(40);
  speaker.bell(40);
  EXPECT_EQ(bells, 1);
  EXPECT_FALSE(speaker.deviceOpen());
  EXPECT_EQ(speaker.counters().opens, 1u);
}

TEST(AudioSpeaker, WithoutAnAudioDeviceTonesAreSilentAndTheBellStillRings) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  int bells = 0;
  AudioSpeaker speaker([&] { ++bells; });
  unsetenv("SDL_AUDIODRIVER");
  EXPECT_FALSE(speaker.audible());
  speaker.toneStarted(10, 3977, 7);
  speaker.soundStopped(12);
  speaker.bell(12);
  EXPECT_EQ(bells, 1);
}

// The level the frontend sets scales every sample: the wave's peak is the
// amplitude times the gain, none at all at gain 0.
TEST(AudioSpeaker, TheGainScalesTheSamples) {
  const std::int64_t toneSamples = 33 * kWaveUnitsPerStep / kWaveUnitsPerSample;
  struct Case {
    double gain;
    int peak;
  };
  for (const Case& c : {Case{1.0, kSpeakerAmplitude}, Case{0.5, kSpeakerAmplitude / 2},
                        Case{0.125, kSpeakerAmplitude / 8}, Case{0.0, 0}}) {
    const std::vector<std::int16_t> samples = playOnDisk(
        [&](AudioSpeaker& speaker) {
          speaker.setGain(c.gain);
          speaker.toneStarted(1000, 21'694, 33);
          speaker.speakerOff(1033);
        },
        toneSamples);
    int peak = 0;
    for (std::int16_t sample : samples)
      peak = std::max(peak, std::abs(static_cast<int>(sample)));
    EXPECT_EQ(peak, c.peak) << "gain " << c.gain;
  }
}

// Held in the middle of a tone, the speaker plays silence and the tone waits
// where it was: let go, the rest of it sounds, the whole tone as long as ever
// and with all its half-cycles, with the hold's silence inside it.
TEST(AudioSpeaker, HeldTheSoundStandsStillAndGoesOnWhereItWas) {
  // 330 steps of 55 Hz: 0.57 s, 62 edges after the first half-cycle.
  const std::int64_t toneSamples = 330 * kWaveUnitsPerStep / kWaveUnitsPerSample;
  const std::int64_t holdSamples = kAudioSampleRate / 2;
  DiskAudio disk;
  std::int64_t heldAt = 0;
  {
    AudioSpeaker speaker(nullptr);
    ASSERT_TRUE(speaker.audible());
    speaker.toneStarted(1000, 21'694, 330);
    speaker.speakerOff(1330);
    const std::int64_t midTone = kAudioLatencyUnits / kWaveUnitsPerSample + toneSamples / 3;
    ASSERT_TRUE(waitFor([&] { return speaker.renderedSamples() >= midTone; }));
    speaker.setHeld(true);
    heldAt = speaker.renderedSamples();
    // The device goes on taking buffers, of silence, while the wave stands still.
    const std::uintmax_t before = fileSize(disk.path());
    EXPECT_TRUE(waitFor([&] {
      return fileSize(disk.path()) >= before + 2 * static_cast<std::uintmax_t>(holdSamples);
    }));
    EXPECT_LE(speaker.renderedSamples(), heldAt + kAudioBufferSamples);
    speaker.setHeld(false);
    EXPECT_TRUE(waitFor([&] {
      return fileSize(disk.path()) >=
             before + 2 * static_cast<std::uintmax_t>(holdSamples) + bytesFor(toneSamples);
    }));
  }
  const std::vector<std::int16_t> samples = readSamples(disk.path());
  const HeardTone tone = hear(samples);
  ASSERT_GE(tone.first, 0) << "nothing sounded";
  std::int64_t sounding = 0;
  std::int64_t longestSilence = 0;
  std::int64_t silence = 0;
  for (std::int64_t n = tone.first; n <= tone.last; ++n) {
    const bool quiet = samples[static_cast<std::size_t>(n)] == 0;
    sounding += quiet ? 0 : 1;
    silence = quiet ? silence + 1 : 0;
    longestSilence = std::max(longestSilence, silence);
  }
  EXPECT_NEAR(static_cast<double>(sounding), static_cast<double>(toneSamples), 1.5);
  EXPECT_EQ(tone.crossings, 62);
  // The file's growth counts buffers the device took before the hold (more
  // of them on a busy machine).
  EXPECT_GE(longestSilence, holdSamples * 3 / 4);
}

}  // namespace
}  // namespace vorpax
