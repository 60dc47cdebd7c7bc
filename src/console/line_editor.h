#pragma once
// The line being typed at a question, as a pure state machine: each key from the
// key queue changes the characters, the cursor or the insert mode and says what
// the screen has to do about it. No screen, no sound: line input shows and
// sounds the outcome, and tests and fuzzers can drive it with key sequences.

#include <cstddef>
#include <optional>

#include "console/keyboard.h"
#include "console/text.h"

namespace vorpax {

inline constexpr std::size_t kMaxLineLength = 255;

struct LineEditor {
  Text characters;          // 0..kMaxLineLength codes
  std::size_t cursor = 0;   // 0..characters.size(): where the next character goes
  bool insertMode = false;  // off: a typed character overwrites the one at the cursor
};

enum class EditOutcome {
  Continue,      // wait for the next key
  Beep,          // the key is refused or means nothing here: sound the bell
  ToggleLegend,  // show the function-key legend if hidden, hide it if shown
  Finish,        // Enter: the line is complete
  Break,         // Ctrl-C or Ctrl-Break: the run is to end
};

struct EditStep {
  EditOutcome outcome = EditOutcome::Continue;
  // The first position whose character changed, moved or was removed: the screen
  // shows the line again from there. None when only the cursor or mode changed.
  std::optional<std::size_t> changedFrom;
};

// Applies one key. On Break the cursor is at the end of the line.
EditStep applyKey(LineEditor& editor, const QueuedKey& key);

// A word is a run of 0-9, A-Z and a-z.
bool isWordCode(unsigned code);

}  // namespace vorpax
