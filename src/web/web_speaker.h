#pragma once
// The speaker of the web page: each tone event goes to the page's audio
// worklet, which renders the square wave on the audio clock. The console bell
// reaches it as a beep (BeepingSpeaker wraps this one).

#include <optional>

#include "platform/speaker.h"
#include "web/web_page.h"

namespace vorpax {

// Half a second in engine steps of 2048 / 1 193 180 s.
inline constexpr std::uint64_t kSilenceSteps = 291;

class WebSpeaker final : public Speaker {
 public:
  explicit WebSpeaker(WebPage& page) : page_(page) {}

  void toneStarted(std::uint64_t step, std::uint16_t divisor, std::uint16_t steps) override;
  void speakerOff(std::uint64_t step) override;
  void soundStopped(std::uint64_t step) override;
  // Never reached behind a BeepingSpeaker; a bell without one is silent.
  void bell(std::uint64_t step) override;

 private:
  WebPage& page_;
  bool sounding_ = false;
  std::optional<std::uint64_t> silentSince_;  // the step of the last Off; none before any tone
};

}  // namespace vorpax
