#include "platform/audio_speaker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/square_wave.h"
#include "platform/wave_schedule.h"

namespace vorpax {
namespace {

using namespace std::chrono_literals;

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

// tone(55, 1) through the real device path: SDL's disk driver writes every
// sample the callback renders to a file, at the device's own pace.
TEST(AudioSpeaker, PlaysTheToneOnTheAudioDevice) {
#if !VORPAX_HAVE_SDL2
  GTEST_SKIP() << "built without SDL2: the live game is silent";
#else
  const std::string path = ::testing::TempDir() + "vorpax_audio_" + std::to_string(getpid());
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  const std::int64_t toneSamples = 33 * kWaveUnitsPerStep / kWaveUnitsPerSample;  // 2497
  {
    AudioSpeaker speaker(nullptr);
    ASSERT_TRUE(speaker.audible());
    speaker.toneStarted(1000, 21'694, 33);
    speaker.speakerOff(1033);
    // The tone lies a latency ahead; wait until the file is well past its end.
    const std::uintmax_t wanted =
        2 *
        static_cast<std::uintmax_t>(kAudioLatencyUnits / kWaveUnitsPerSample + toneSamples + 4096);
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (fileSize(path) < wanted && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(10ms);
    ASSERT_GE(fileSize(path), wanted) << "the audio device did not play";
  }
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  const std::vector<std::int16_t> samples = readSamples(path);
  std::remove(path.c_str());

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
#endif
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

}  // namespace
}  // namespace vorpax
