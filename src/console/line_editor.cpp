#include "console/line_editor.h"

#include <array>

namespace vorpax {

namespace {

constexpr std::size_t kTabStop = 8;
constexpr char kBlank = ' ';

// What a key does, whether it arrives as a control code or as a key without a
// character (its twin on the cursor block).
enum class Action {
  Put,  // the character goes into the line
  Enter,
  Backspace,
  Delete,
  Tab,
  ToggleInsert,
  Home,
  End,
  Right,
  Left,
  WordRight,
  WordLeft,
  DeleteToEnd,
  DeleteLine,
  ToggleLegend,
  Break,
  Nothing,  // Ctrl-J keeps the line but leaves insert mode
  Ignore,   // function keys: nothing at all
  Beep,
};

using enum Action;

// Codes 0 to 31, typed as control keys or with Alt on the keypad. The codes that
// are put into the line are shown as their glyphs.
// clang-format off
constexpr std::array<Action, 32> kControlCodeActions = {
    Beep,      Put, WordLeft,     Break, Put,          DeleteToEnd, WordRight, Beep,  // 0-7
    Backspace, Tab, Nothing,      Home,  Beep,         Enter,       End,       Put,   // 8-15
    Put,       Put, ToggleInsert, Put,   ToggleLegend, DeleteLine,  Put,       Put,   // 16-23
    Put,       Put, Put,          DeleteLine, Right,   Left,        Beep,      Beep,  // 24-31
};
// clang-format on

Action actionOfCode(unsigned code) {
  return code < kControlCodeActions.size() ? kControlCodeActions[code] : Put;
}

Action actionOfKeyCode(unsigned keyCode) {
  if (keyCode >= 59 && keyCode <= 68) return Action::Ignore;  // F1..F10
  switch (keyCode) {
    case 0:
      return Action::Break;  // Ctrl-Break
    case 71:
      return Action::Home;
    case 75:
      return Action::Left;
    case 77:
      return Action::Right;
    case 79:
      return Action::End;
    case 82:
      return Action::ToggleInsert;
    case 83:
      return Action::Delete;
    case 115:
      return Action::WordLeft;
    case 116:
      return Action::WordRight;
    case 117:
      return Action::DeleteToEnd;
    case 133:
    case 134:
      return Action::Ignore;  // F11, F12
    default:
      return Action::Beep;
  }
}

// The keys that leave insert mode before they act.
bool endsInsertMode(Action action) {
  switch (action) {
    case Action::Enter:
    case Action::Break:
    case Action::DeleteToEnd:
    case Action::WordRight:
    case Action::WordLeft:
    case Action::Nothing:
    case Action::Home:
    case Action::End:
    case Action::DeleteLine:
    case Action::Right:
    case Action::Left:
      return true;
    default:
      return false;
  }
}

EditStep changedAt(std::size_t position) {
  return {EditOutcome::Continue, position};
}
EditStep moved() {
  return {EditOutcome::Continue, std::nullopt};
}
EditStep refused() {
  return {EditOutcome::Beep, std::nullopt};
}

EditStep put(LineEditor& e, char code) {
  Text& line = e.characters;
  const std::size_t at = e.cursor;
  if (!e.insertMode && at < line.size()) {
    line[at] = code;
  } else {
    if (line.size() >= kMaxLineLength) return refused();
    line.insert(at, 1, code);
  }
  ++e.cursor;
  return changedAt(at);
}

// Blanks up to the next multiple of 8, all of them or none.
EditStep tab(LineEditor& e) {
  Text& line = e.characters;
  const std::size_t at = e.cursor;
  const std::size_t count = kTabStop - at % kTabStop;
  const std::size_t target = at + count;
  if (e.insertMode) {
    if (line.size() + count > kMaxLineLength) return refused();
    line.insert(at, count, kBlank);
  } else {
    if (target > kMaxLineLength) return refused();
    if (line.size() < target) line.resize(target, kBlank);
    line.replace(at, count, count, kBlank);
  }
  e.cursor = target;
  return changedAt(at);
}

EditStep backspace(LineEditor& e) {
  if (e.cursor > 0) {
    --e.cursor;
  } else if (e.characters.empty()) {
    return moved();
  }
  // At the start of the line the character under the cursor goes.
  e.characters.erase(e.cursor, 1);
  return changedAt(e.cursor);
}

std::size_t nextWordStart(const LineEditor& e) {
  const Text& line = e.characters;
  std::size_t i = e.cursor;
  while (i < line.size() && isWordCode(codeAt(line, i)))
    ++i;
  while (i < line.size() && !isWordCode(codeAt(line, i)))
    ++i;
  return i;
}

std::size_t previousWordStart(const LineEditor& e) {
  const Text& line = e.characters;
  std::size_t i = e.cursor;
  while (i > 0 && !isWordCode(codeAt(line, i - 1)))
    --i;
  while (i > 0 && isWordCode(codeAt(line, i - 1)))
    --i;
  return i;
}

EditStep act(LineEditor& e, Action action, char code) {
  Text& line = e.characters;
  switch (action) {
    case Action::Put:
      return put(e, code);
    case Action::Enter:
      return {EditOutcome::Finish, std::nullopt};
    case Action::Backspace:
      return backspace(e);
    case Action::Delete:
      if (e.cursor == line.size()) return moved();
      line.erase(e.cursor, 1);
      return changedAt(e.cursor);
    case Action::Tab:
      return tab(e);
    case Action::ToggleInsert:
      e.insertMode = !e.insertMode;
      return moved();
    case Action::Home:
      e.cursor = 0;
      return moved();
    case Action::End:
      e.cursor = line.size();
      return moved();
    case Action::Right:
      if (e.cursor < line.size()) {
        ++e.cursor;
        return moved();
      }
      return put(e, kBlank);  // at the end a blank is added
    case Action::Left:
      if (e.cursor > 0) --e.cursor;
      return moved();
    case Action::WordRight:
      e.cursor = nextWordStart(e);
      return moved();
    case Action::WordLeft:
      e.cursor = previousWordStart(e);
      return moved();
    case Action::DeleteToEnd:
      if (e.cursor == line.size()) return moved();
      line.erase(e.cursor);
      return changedAt(e.cursor);
    case Action::DeleteLine:
      e.cursor = 0;
      if (line.empty()) return moved();
      line.clear();
      return changedAt(0);
    case Action::ToggleLegend:
      return {EditOutcome::ToggleLegend, std::nullopt};
    case Action::Break:
      e.cursor = line.size();
      return {EditOutcome::Break, std::nullopt};
    case Action::Nothing:
    case Action::Ignore:
      return moved();
    case Action::Beep:
      return refused();
  }
  return moved();
}

}  // namespace

bool isWordCode(unsigned code) {
  return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
         (code >= 'a' && code <= 'z');
}

EditStep applyKey(LineEditor& editor, const QueuedKey& key) {
  const Action action =
      key.hasCharacter ? actionOfCode(key.character) : actionOfKeyCode(key.scanCode);
  if (endsInsertMode(action)) editor.insertMode = false;
  return act(editor, action, static_cast<char>(key.character));
}

}  // namespace vorpax
