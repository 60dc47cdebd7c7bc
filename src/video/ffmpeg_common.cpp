/*
 * Frees owned packets, puts FFmpeg's error codes into words for failure messages, and turns its
 * logging off for the process.
 */
#include "video/ffmpeg_common.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <mutex>

namespace vorpax {

void PacketFree::operator()(AVPacket* packet) const {
  av_packet_free(&packet);
}

std::string ffmpegError(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

std::string failureText(const std::string& what, int error) {
  // An empty `what` with a code of 0 still gives FFmpeg's text for 0, not an empty string.
  if (what.empty()) return ffmpegError(error);
  return error == 0 ? what : what + ": " + ffmpegError(error);
}

void silenceFfmpeg() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace vorpax
