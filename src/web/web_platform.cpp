/*
 * Builds the page's platform and wires its pacer to the page through callbacks. A font that fails
 * to parse ends open before anything is constructed, so the constructor works from a parsed one.
 * The callbacks share the key queue, the hold and the display as members.
 */
#include "web/web_platform.h"

#include <optional>

#include "web/web_files.h"
#include "web/web_hold.h"
#include "web/web_question.h"

namespace vorpax {

std::unique_ptr<WebPlatform> WebPlatform::open(WebPage& page,
                                               std::span<const std::uint8_t> fontBytes,
                                               KeySink& keys, std::string& error,
                                               WebRunOptions options) {
  std::string why;
  const std::optional<PsfFont> psf = parsePsf(fontBytes, why);
  if (!psf) {
    error = "The console font cannot be read: " + why;
    return nullptr;
  }
  // The constructor is private, which std::make_unique could not reach.
  return std::unique_ptr<WebPlatform>(
      new WebPlatform(page, codePageFont(*psf), keys, std::move(options)));
}

WebPlatform::WebPlatform(WebPage& page, const CodePageFont& font, KeySink& keys,
                         WebRunOptions options)
    : page_(page),
      font_(font),
      display_(page, font_),
      speaker_(page),
      beeper_(speaker_),
      system_(page),
      pacer_(world(keys, std::move(options.keyTaken))),
      inputPacer_(pacer_, page, [this] { return asksYesOrNo(display_.screen()); }) {
  if (options.keepFiles) keepFilesOnPage(files_, page);
}

// Runs while pacer_ is still being initialised. The callbacks capture this and use members
// declared before the pacer, so that order in the class must stay.
PacerWorld WebPlatform::world(KeySink& keys, KeyTaken keyTaken) {
  PacerWorld world;
  world.now = [this] { return page_.now(); };
  world.sleepUntil = [this](PacerTime t) { page_.sleepUntil(t); };
  world.waitForKey = [this](std::chrono::nanoseconds timeout) {
    return waitForWebKey(keys_, page_, display_, timeout, &hold_);
  };
  world.waitWhileHeld = [this] { waitWhileWebHeld(hold_, page_, display_); };
  world.heldBefore = [this](PacerTime t) { return hold_.heldBefore(t); };
  world.takeKeys =
      [this, handOver = keyHandOver(keys_.waiting, keys, std::move(keyTaken))](ProgramTicks now) {
        // Collecting first lets keys that arrived since the last wait go out at this very call.
        collectPageEvents(keys_, page_);
        handOver(now);
      };
  return world;
}

}  // namespace vorpax
