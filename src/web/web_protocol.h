#pragma once
// What the page, the program's worker and the speaker's worklet agree on: the
// words of the memory the page shares with the worker, and the messages they
// send one another. The build writes these constants out as the JavaScript
// module vorpax-protocol.js (src/web/page/protocol_module.cmake), which the
// page and the worker import, so that this header is their one source.
//
// Each constant is one line `inline constexpr TYPE kName = VALUE;`, VALUE an
// integer expression of numbers and the constants above it, or a string
// literal; kSlotWords is SLOT_WORDS in the module.
//
// The shared memory is an Int32Array over a SharedArrayBuffer: a header of
// kSharedHeaderWords words, then a ring of kSlots event slots of kSlotWords
// words each. The page writes a slot only while the ring has room; frames,
// sounds and files leave by messages.

namespace vorpax {

// The header's words: a signal count the page raises (and notifies) after
// each change; the events written by the page and those taken by the worker;
// the canvas's width and height in its own pixels; a word nobody notifies,
// for sleeping; 1 while the player holds the program (the page hidden or
// unfocused, or paused with the Pause key), else 0.
inline constexpr int kSignalsWord = 0;
inline constexpr int kWrittenWord = 1;
inline constexpr int kTakenWord = 2;
inline constexpr int kCanvasWidthWord = 3;
inline constexpr int kCanvasHeightWord = 4;
inline constexpr int kSleepWord = 5;
inline constexpr int kHeldWord = 6;
inline constexpr int kSharedHeaderWords = 8;

// The ring: a power of two of slots, so that a count wraps onto a slot.
inline constexpr int kSlots = 64;
inline constexpr int kSlotWords = 12;
inline constexpr int kSharedWords = kSharedHeaderWords + kSlots * kSlotWords;
static_assert((kSlots & (kSlots - 1)) == 0);

// A slot's words: the kind, the modifier bits, the key's one character (0 for
// none), the length of KeyboardEvent.code, and from kSlotCodeWord on the
// code's ASCII bytes, four to a word, the first in the lowest byte.
inline constexpr int kSlotKindWord = 0;
inline constexpr int kSlotModifiersWord = 1;
inline constexpr int kSlotCharacterWord = 2;
inline constexpr int kSlotCodeLengthWord = 3;
inline constexpr int kSlotCodeWord = 4;
inline constexpr int kMaxCodeBytes = (kSlotWords - kSlotCodeWord) * 4;

// A slot's kinds. The replay's controls (its buttons, and Space, + and - on
// the page while a recording plays) carry a value in kSlotValueWord: pausing
// 1 pauses and 0 goes on; the speed is the times the recording's pace (1, 2,
// 4 or 8).
inline constexpr int kKeyDownSlot = 0;
inline constexpr int kKeyUpSlot = 1;
inline constexpr int kFocusLostSlot = 2;
inline constexpr int kReplayPauseSlot = 3;
inline constexpr int kReplaySpeedSlot = 4;
inline constexpr int kSlotValueWord = 1;
inline constexpr int kFastestReplay = 8;

// Where a replay stands is told in program time, ticks of the PC's timer
// (kTimerHz), which the page shows as minutes and seconds.
inline constexpr int kReplayTicksPerSecond = 1193180;

// The largest recording the page replays, in bytes (the key scripts' limit,
// kMaxScriptBytes): a link's recording is inflated no further.
inline constexpr int kMaxReplayBytes = 8 * 1024 * 1024;

// The modifier bits.
inline constexpr int kShiftBit = 1;
inline constexpr int kCtrlBit = 2;
inline constexpr int kAltBit = 4;
inline constexpr int kAltGraphBit = 8;
inline constexpr int kMetaBit = 16;
inline constexpr int kNumLockBit = 32;
inline constexpr int kCapsLockBit = 64;

// The kinds of the worker's sound messages to the worklet, {kind, step,
// divisor}: a tone of 1 193 180 / divisor Hz (0 meaning 65536), or the
// speaker off, from the engine step `step` on.
inline constexpr int kToneSound = 0;
inline constexpr int kOffSound = 1;

// What the program waits for, in the worker's input messages: nothing (it
// plays), any key, a line, or a line that answers a yes/no question.
inline constexpr int kPlayInput = 0;
inline constexpr int kAnyKeyInput = 1;
inline constexpr int kLineInput = 2;
inline constexpr int kYesNoInput = 3;

// The types of the worker's messages to the page, {type, ...}: the program
// runs; a frame {width, height, layout, rects, pixels}; a tone follows
// silence; a file put in place {name, bytes}; an error {text}; the program
// ended {exitCode}; it could not run {text}; a line of the game's recording
// {line} (its heading first, then one a key the program takes); where a
// replay stands {ticks, endTicks, paused, speed}; the recording to replay
// cannot be replayed {text}; what the program now waits for {input}.
inline constexpr char kRunningMessage[] = "running";
inline constexpr char kFrameMessage[] = "frame";
inline constexpr char kSoundWantedMessage[] = "sound-wanted";
inline constexpr char kFileMessage[] = "file";
inline constexpr char kErrorMessage[] = "error";
inline constexpr char kEndedMessage[] = "ended";
inline constexpr char kFailedMessage[] = "failed";
inline constexpr char kRecordedMessage[] = "recorded";
inline constexpr char kReplayMessage[] = "replay";
inline constexpr char kBadReplayMessage[] = "bad-replay";
inline constexpr char kInputMessage[] = "input";

}  // namespace vorpax
