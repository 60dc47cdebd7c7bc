#pragma once
// What the video's use of FFmpeg's libraries shares: an encoded packet owned
// (freed with its pointer), FFmpeg's words for an error, and its own messages
// kept off standard error.

#include <memory>
#include <string>

struct AVPacket;

namespace vorpax {

struct PacketFree {
  void operator()(AVPacket* packet) const;
};
using EncodedPacket = std::unique_ptr<AVPacket, PacketFree>;

// FFmpeg's message for an error code.
std::string ffmpegError(int error);
// Why a step failed: what failed, FFmpeg's message for the code, or both
// ("the libopus encoder did not start: Invalid argument"); an empty `what`
// or a code of 0 leaves it out.
std::string failureText(const std::string& what, int error);

// A failure is told by the driver, in one line: FFmpeg's own messages (an
// encoder's version, its settings) would only add to standard error. Once for
// the process, whichever thread asks first.
void silenceFfmpeg();

}  // namespace vorpax
