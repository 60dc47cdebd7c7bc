#pragma once
// The page as JavaScript shares it with the worker (emscripten builds only).
//
// See web_protocol.h for what the page and the worker share.

#include "web/web_page.h"
#include "web/web_shared.h"

namespace vorpax {

class JsPage final : public WebPage {
 public:
  WebTime now() override;
  bool waitForSignal(WebTime until) override;
  void sleepUntil(WebTime until) override;
  std::vector<PageEvent> takeEvents() override;
  PictureSize pictureSize() override;
  void showFrame(const WebFrame& frame) override;
  void playSound(const PageSound& event) override;
  void storeFile(const std::string& name, const std::string& bytes) override;
  void reportError(std::string_view text) override;
  void recordLine(std::string_view line) override;
  void showReplay(const ReplayProgress& progress) override;
  void refuseReplay(std::string_view why) override;
  bool held() override;
  void showInput(PageInput input) override;

 private:
  int signalsSeen_ = 0;
};

}  // namespace vorpax
