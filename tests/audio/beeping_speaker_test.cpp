/*
 * Checks that a bell becomes an ordinary tone, first call by call on a recording speaker, then by
 * the sound that comes out. For the sound tests, events pass through a BeepingSpeaker into an
 * AudioSpeaker, and SDL's disk driver writes the rendered 16-bit samples to a temporary file. The
 * samples are then split into unbroken stretches of sound, whose length gives the duration in
 * engine steps and whose sign changes give the pitch. The environment must name the driver and the
 * file before the AudioSpeaker is built, and the file is read back only after both speakers are
 * destroyed.
 */
#include "audio/beeping_speaker.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_speaker.h"
#include "audio/square_wave.h"
#include "audio/wave_schedule.h"
#include "support/temporary_directory.h"

namespace vorpax {
namespace {

using namespace std::chrono_literals;

// One call as the wrapped speaker saw it. Calls without a divisor or length leave both at 0, so
// {"off", 15} compares equal to a recorded end of sound at step 15.
struct SpeakerCall {
  std::string what;
  std::uint64_t step;
  std::uint16_t divisor = 0;
  std::uint16_t steps = 0;
  friend bool operator==(const SpeakerCall&, const SpeakerCall&) = default;
};

struct RecordingSpeaker final : Speaker {
  void toneStarted(std::uint64_t step, std::uint16_t divisor, std::uint16_t steps) override {
    calls.push_back({"tone", step, divisor, steps});
  }
  void speakerOff(std::uint64_t step) override { calls.push_back({"off", step}); }
  void soundStopped(std::uint64_t step) override { calls.push_back({"stop", step}); }
  void bell(std::uint64_t step) override { calls.push_back({"bell", step}); }
  std::vector<SpeakerCall> calls;
};

// The bell at step 15 must arrive as a tone and its end at 15 + 117 = 132, both sent at once. That
// is why the end at 132 is recorded before the stop at 40: calls are passed on as they come, not
// sorted by step.
TEST(BeepingSpeaker, TheBellIsATonePutOnTheWrappedSpeaker) {
  RecordingSpeaker inner;
  BeepingSpeaker speaker(inner);
  speaker.toneStarted(10, 2000, 5);
  speaker.speakerOff(15);
  speaker.bell(15);
  speaker.soundStopped(40);
  EXPECT_EQ(inner.calls, (std::vector<SpeakerCall>{{"tone", 10, 2000, 5},
                                                   {"off", 15},
                                                   {"tone", 15, 1331, 117},
                                                   {"off", 132},
                                                   {"stop", 40}}));
  // About 0.2 s of about 896 Hz.
  EXPECT_NEAR(117.0 * 2048 / 1193180, 0.2, 0.002);
  EXPECT_NEAR(1193180.0 / kBeepDivisor, 896.4, 0.1);
}

// A file that does not exist yet counts as 0 bytes, so polling can begin before the driver has
// created it.
std::uintmax_t fileSize(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? static_cast<std::uintmax_t>(status.st_size) : 0;
}

// Plays the events through SDL's disk driver (every sample the callback
// renders goes to a file at the device's pace) and returns the samples once
// `sound` samples past the latency are there. The directory goes with the test.
std::vector<std::int16_t> playOnDisk(const std::function<void(Speaker&)>& events,
                                     std::int64_t sound) {
  support::TemporaryDirectory directory("vorpax-beep");
  const std::string path = (directory.path() / "samples.raw").string();
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  {
    // The device gets no bell function: the wrapper turns each bell into a tone, so none reaches
    // it.
    AudioSpeaker device(nullptr);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    EXPECT_TRUE(device.audible());
    BeepingSpeaker speaker(device);
    events(speaker);
    // Two bytes a sample: the latency before the first sound, the sound itself and 4096 samples to
    // spare, so the end of the wave is in the file too.
    const std::uintmax_t wanted =
        2 * static_cast<std::uintmax_t>(kAudioLatencyUnits / kWaveUnitsPerSample + sound + 4096);
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (fileSize(path) < wanted && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(10ms);
    // A device that stalls ends the wait after 20 s and fails here instead of hanging the run.
    EXPECT_GE(fileSize(path), wanted) << "the audio device did not play";
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// The sounding stretches: runs of the wave between rests of at least `rest`
// samples at 0, with their sign changes.
struct Stretch {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::vector<std::int64_t> changes;
};

std::vector<Stretch> stretches(const std::vector<std::int16_t>& samples) {
  std::vector<Stretch> found;
  // Far enough back that a sound at sample 0 opens a stretch; with -1 the difference would be 1
  // and found.back() would be called on an empty vector.
  std::int64_t lastSound = -1000000;
  for (std::int64_t n = 0; n < static_cast<std::int64_t>(samples.size()); ++n) {
    const int s = samples[static_cast<std::size_t>(n)];
    if (s == 0) continue;
    // A single sample at 0 is enough to split: sound at 8 and then at 10 differs by 2 and starts a
    // new stretch.
    if (n - lastSound > 1) found.push_back({n, n, {}});
    Stretch& stretch = found.back();
    // Within a stretch the sample before is never 0, so comparing the two signs is enough.
    if (n > stretch.first && (samples[static_cast<std::size_t>(n - 1)] > 0) != (s > 0))
      stretch.changes.push_back(n);
    stretch.last = n;
    lastSound = n;
  }
  return found;
}

// The frequency heard between two sample positions, from its sign changes.
double heardBetween(const Stretch& stretch, std::int64_t from, std::int64_t to) {
  std::vector<std::int64_t> inside;
  for (std::int64_t n : stretch.changes)
    if (n > from && n < to) inside.push_back(n);
  // Too few changes give 0 Hz, which fails the pitch checks below.
  if (inside.size() < 3) return 0;
  // Averaging over all half-cycles evens out the whole-sample positions: changes at 0, 100 and 200
  // give a half-cycle of 100 samples, or 220.5 Hz.
  const double halfCycle =
      static_cast<double>(inside.back() - inside.front()) / static_cast<double>(inside.size() - 1);
  return 44100.0 / (2 * halfCycle);
}

// About 75.7 samples; the tests wait for 76 a step, which rounds up.
constexpr double kSamplesPerStep =
    static_cast<double>(kWaveUnitsPerStep) / static_cast<double>(kWaveUnitsPerSample);

TEST(BeepingSpeaker, TheBeepSoundsForItsStepsAtItsPitch) {
  const auto samples = playOnDisk([](Speaker& s) { s.bell(1000); }, 117 * 76);
  const std::vector<Stretch> sound = stretches(samples);
  ASSERT_EQ(sound.size(), 1u);
  EXPECT_NEAR(static_cast<double>(sound[0].last - sound[0].first + 1), 117 * kSamplesPerStep, 1.5);
  EXPECT_NEAR(heardBetween(sound[0], sound[0].first, sound[0].last), 1193180.0 / 1331, 2.0);
}

// A beep right after a tone starts where the tone ends: back to back, never over it.
TEST(BeepingSpeaker, ABeepAfterAToneStartsWhenTheToneEnds) {
  const auto samples = playOnDisk(
      [](Speaker& s) {
        s.toneStarted(1000, 5423, 60);  // 220 Hz
        s.speakerOff(1060);
        s.bell(1060);
      },
      177 * 76);
  const std::vector<Stretch> sound = stretches(samples);
  ASSERT_EQ(sound.size(), 1u) << "a gap between the tone and the beep";
  const Stretch& wave = sound[0];
  EXPECT_NEAR(static_cast<double>(wave.last - wave.first + 1), 177 * kSamplesPerStep, 1.5);
  const auto boundary = wave.first + static_cast<std::int64_t>(60 * kSamplesPerStep);
  EXPECT_NEAR(heardBetween(wave, wave.first, boundary), 1193180.0 / 5423, 1.0);
  // Starting 10 samples on keeps a sign change at the joint itself out of the beep's average.
  EXPECT_NEAR(heardBetween(wave, boundary + 10, wave.last), 1193180.0 / 1331, 2.0);
}

// One voice: a tone that starts during the beep takes over, and the beep's end
// does not cut the tone.
TEST(BeepingSpeaker, AToneDuringTheBeepCutsItOff) {
  // The beep's own end is already queued for step 1117, inside the tone that runs from 1030 to
  // 1230. Were it obeyed, the wave would last 117 steps instead of 230.
  const auto samples = playOnDisk(
      [](Speaker& s) {
        s.bell(1000);
        s.toneStarted(1030, 5423, 200);
        s.speakerOff(1230);
      },
      230 * 76);
  const std::vector<Stretch> sound = stretches(samples);
  ASSERT_EQ(sound.size(), 1u);
  const Stretch& wave = sound[0];
  EXPECT_NEAR(static_cast<double>(wave.last - wave.first + 1), 230 * kSamplesPerStep, 1.5);
  const auto boundary = wave.first + static_cast<std::int64_t>(30 * kSamplesPerStep);
  EXPECT_NEAR(heardBetween(wave, wave.first, boundary), 1193180.0 / 1331, 3.0);
  EXPECT_NEAR(heardBetween(wave, boundary + 10, wave.last), 1193180.0 / 5423, 1.0);
}

}  // namespace
}  // namespace vorpax
