/*
 * Encodes the same six runs of generated screens with one thread and again with four, and requires
 * the same packets from both for each video format. runsOfText builds the input, encodeAll passes
 * it through a RunEncoders and copies the results into plain values, and the test compares them
 * run by run. A failure message from either pass ends up in one shared string, which has to stay
 * empty.
 */
#include "video/run_encoders.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <optional>
#include <string>
#include <vector>

#include "picture/font_file.h"

namespace vorpax {
namespace {

// The font is loaded on the first call and kept in a static, so the reference stays valid for the
// encoders. A failed load is recorded in the test that makes that first call; later calls get the
// empty font without a message.
const CodePageFont& consoleFont() {
  static const CodePageFont font = [] {
    std::string error;
    std::optional<CodePageFont> loaded = loadCodePageFont(kConsoleFontPath, error);
    if (!loaded) ADD_FAILURE() << error << " (./test installs " << kConsoleFontPackage << ")";
    return loaded.value_or(CodePageFont{});
  }();
  return font;
}

// Runs of 30 frames: a line of text that grows a character a frame, the
// cursor blinking after it.
std::vector<FrameRun> runsOfText(int runs) {
  std::vector<FrameRun> out;
  // Declared outside the loop, so each run starts with the text the earlier runs left on the
  // screen.
  ScreenCopy screen;
  screen.width = 40;
  screen.cursorShown = true;
  for (int r = 0; r < runs; ++r) {
    FrameRun run;
    run.first = 30 * r;
    for (int k = 0; k < 30; ++k) {
      const int n = 30 * r + k;
      // For n = 45 this writes 'T' ('A' + 19) with attribute 0x13 into cell 45, and the cursor
      // column becomes 6.
      screen.cells[static_cast<std::size_t>(n % (25 * 40))] =
          Cell{static_cast<std::uint8_t>('A' + n % 26), static_cast<std::uint8_t>(0x10 + n % 7)};
      screen.cursorColumn = n % 40 + 1;
      run.screens.push_back(screen);
      // k is the index of the screen just pushed within this run, while the phases follow n, the
      // frame number over all runs, so blinking carries on from one run to the next.
      run.frames.push_back(
          {static_cast<std::uint32_t>(k), phasesOfFrame(static_cast<std::uint64_t>(n))});
    }
    out.push_back(run);
  }
  return out;
}

// Owns a copy of the bytes, because the encoded packets go away with each pass of the loop that
// takes them. The defaulted comparison covers timestamp, bytes and key flag.
struct Packet {
  std::int64_t pts = 0;
  std::vector<std::uint8_t> bytes;
  bool key = false;
  friend bool operator==(const Packet&, const Packet&) = default;
};

// Every run's packets, taken in order as they are ready (waiting only when
// more than two are pending).
std::vector<std::vector<Packet>> encodeAll(VideoFormat format, int threads, std::string& failure) {
  const VideoSettings settings{format, VideoSize{}};
  // Encodes no frames here: it only supplies the header that the run encoders are given.
  const PictureEncoder prototype(settings);
  RunEncoders encoders(settings, consoleFont(), prototype.header(), threads);
  std::vector<std::vector<Packet>> runs;
  auto take = [&](bool wait) {
    while (auto encoded = encoders.takeOldest(wait)) {
      if (!encoded->failure.empty()) failure = encoded->failure;
      std::vector<Packet>& packets = runs.emplace_back();
      for (const EncodedPacket& packet : encoded->packets)
        packets.push_back({packet->pts,
                           std::vector<std::uint8_t>(packet->data, packet->data + packet->size),
                           (packet->flags & AV_PKT_FLAG_KEY) != 0});
      // Without waiting, one call takes at most one run; with waiting, the loop goes on until
      // takeOldest returns nothing, which drains the rest at the end.
      if (!wait) break;
    }
  };
  for (FrameRun& run : runsOfText(6)) {
    encoders.submit(std::move(run));
    if (encoders.pending() > 2) take(false);
  }
  take(true);
  return runs;
}

class RunEncodersTest : public ::testing::TestWithParam<VideoFormat> {};

TEST_P(RunEncodersTest, GiveEachRunFromAKeyframeInOrderAsOneThreadWould) {
  std::string failure;
  const std::vector<std::vector<Packet>> alone = encodeAll(GetParam(), 1, failure);
  const std::vector<std::vector<Packet>> sideBySide = encodeAll(GetParam(), 4, failure);
  EXPECT_EQ(failure, "");
  // These have to be assertions that stop the test, since the loop indexes both results by the
  // same r.
  ASSERT_EQ(alone.size(), 6u);
  ASSERT_EQ(sideBySide.size(), 6u);
  for (std::size_t r = 0; r < alone.size(); ++r) {
    SCOPED_TRACE(r);
    ASSERT_EQ(alone[r].size(), 30u);  // a packet a frame, none held back
    EXPECT_TRUE(alone[r].front().key);
    // Timestamps count over the whole video, not from the run's start: packet 5 of run 2 has 65.
    for (std::size_t k = 0; k < alone[r].size(); ++k)
      EXPECT_EQ(alone[r][k].pts, static_cast<std::int64_t>(30 * r + k));
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole packets of bytes.
    EXPECT_TRUE(alone[r] == sideBySide[r]);
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, RunEncodersTest,
                         ::testing::Values(VideoFormat::WebM, VideoFormat::Mp4,
                                           VideoFormat::Matroska),
                         [](const ::testing::TestParamInfo<VideoFormat>& info) {
                           return std::string(info.param == VideoFormat::WebM  ? "Vp9"
                                              : info.param == VideoFormat::Mp4 ? "H264"
                                                                               : "Ffv1");
                         });

}  // namespace
}  // namespace vorpax
