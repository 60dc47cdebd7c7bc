#pragma once
// The page's recording of the game played, as the native frontends write
// theirs (launch/key_recorder.h): a heading line, then every key the program
// takes as a key-script line stamped with the program time it took it at, so
// that vorpax-headless --script replays the game to the same end. The lines
// go to the page one by one; the page keeps them, offers the recording for
// download and makes its replay link.

#include <ctime>
#include <string>

#include "live/key_inbox.h"
#include "web/web_page.h"

namespace vorpax {

// The recording's first line: what made it, when (UTC), and how to replay it.
std::string webRecordingHeading(std::time_t now);

// Sends the heading to the page and returns what the pacer's hand-over tells
// of each key it takes (keyHandOver's `taken`): the key's line, to the page.
KeyTaken recordOnPage(WebPage& page, std::time_t now);

}  // namespace vorpax
