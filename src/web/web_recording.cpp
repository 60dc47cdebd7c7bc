/*
 * Sends the recording to the page line by line, the heading at once and each key when the callback
 * is told of it.
 */
#include "web/web_recording.h"

#include "headless/key_script.h"

namespace vorpax {

std::string webRecordingHeading(std::time_t now) {
  char when[32] = "";
  std::tm utc{};
  if (gmtime_r(&now, &utc) != nullptr)
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return std::string(kRecordingHeading) + "the vorpax web page on " + when +
         "; replay it with vorpax-headless --script FILE";
}

KeyTaken recordOnPage(WebPage& page, std::time_t now) {
  page.recordLine(webRecordingHeading(now));
  // Captured by reference, so the page must outlive the callback.
  return [&page](ProgramTicks at, const KeyEvent& key) { page.recordLine(scriptLineOf(at, key)); };
}

}  // namespace vorpax
