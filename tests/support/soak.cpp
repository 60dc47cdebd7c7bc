#include "support/soak.h"
#include "headless/headless_platform.h"
#include "posix/posix_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string_view>

#include "closing/score_file.h"
#include "console/console.h"
#include "console/program_control.h"
#include "flow/program_flow.h"
#include "headless/headless.h"
#include "headless/key_script.h"
#include "pc/pc_keys.h"
#include "play/game_state.h"
#include "support/autopilot.h"
#include "support/scratch_directory.h"

namespace vorpax::support {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxFailures = 20;
// More than a score file can take: ten lines with names of at most 255 codes.
constexpr std::size_t kFileRoom = 4096;
// A game without keys lasts some 30 s of program time; presses stretch it (a
// held F1 that misses stops the cycle), but never to this.
constexpr ProgramTicks kLongestGame = ticksFromMilliseconds(10 * 60 * 1000);
// A held key repeats at the keyboard's typematic rate.
constexpr std::uint64_t kRepeatMilliseconds = 33;

// ---- Random choices ----

struct Dice {
  std::mt19937_64 engine;
};

std::uint64_t below(Dice& dice, std::uint64_t n) {
  return dice.engine() % n;
}
int between(Dice& dice, int low, int high) {
  return low + static_cast<int>(below(dice, static_cast<std::uint64_t>(high - low + 1)));
}
bool chance(Dice& dice, int percent) {
  return below(dice, 100) < static_cast<std::uint64_t>(percent);
}

// ---- Keys ----

KeyEvent keyNamed(std::string_view name) {
  return *namedKey(name);
}

// The key typing a code: ASCII on its US key, other codes as Alt with the keypad.
KeyEvent keyTyping(unsigned code) {
  if (code >= 32 && code <= 126) return *asciiKey(static_cast<char32_t>(code));
  return characterKey(0, static_cast<std::uint8_t>(code));
}

bool isTrapKey(const KeyEvent& key) {
  return !key.hasCharacter && !key.extendedPrefix &&
         std::find(kTrapScanCodes.begin(), kTrapScanCodes.end(), key.scanCode) !=
             kTrapScanCodes.end();
}

KeyEvent trapKeyEvent(TrapKey key) {
  switch (key) {
    case TrapKey::F1:
      return keyNamed("F1");
    case TrapKey::CursorUp:
      return keyNamed("Up");
    case TrapKey::CursorDown:
      return keyNamed("Down");
  }
  return keyNamed("F1");
}

// A line typed at a question: the line is cleared first (keys typed during play
// may stand in it), then the text, then Enter.
std::vector<KeyEvent> lineKeys(const Text& typed) {
  std::vector<KeyEvent> keys{keyNamed("Esc")};
  for (char c : typed)
    keys.push_back(keyTyping(static_cast<unsigned char>(c)));
  keys.push_back(keyNamed("Enter"));
  return keys;
}

// ---- Answers ----

struct Attempt {
  Text typed;
  bool refused = false;  // answered with "Redo from start"
};

// What is typed at a question, and what the program makes of it.
struct Answers {
  std::vector<Attempt> attempts;  // refused ones first, the accepted one last
  Text value;                     // the accepted text (names only)
};

Text blanks(Dice& dice, int most) {
  return Text(static_cast<std::size_t>(between(dice, 0, most)), ' ');
}

// A code a name may hold: printable (32 to 255), mostly ASCII.
unsigned nameCode(Dice& dice, unsigned excluded) {
  for (;;) {
    unsigned code = chance(dice, 85) ? static_cast<unsigned>(between(dice, 32, 126))
                                     : static_cast<unsigned>(between(dice, 127, 255));
    if (code != excluded) return code;
  }
}

// A name typed without quotes: no comma, and neither a blank nor a quote at its
// start nor a blank at its end, so that it reads back unchanged.
Text plainName(Dice& dice, int length) {
  Text name;
  for (int i = 0; i < length; ++i) {
    unsigned code = nameCode(dice, ',');
    bool edge = i == 0 || i == length - 1;
    while ((edge && code == ' ') || (i == 0 && code == '"'))
      code = nameCode(dice, ',');
    name.push_back(static_cast<char>(code));
  }
  return name;
}

// A name typed between quotes: anything but a quote, with at least one comma.
Text quotedName(Dice& dice, int length) {
  Text name;
  for (int i = 0; i < length; ++i)
    name.push_back(static_cast<char>(nameCode(dice, '"')));
  name[below(dice, name.size())] = ',';
  return name;
}

int nameLength(Dice& dice) {
  int kind = between(dice, 1, 10);
  if (kind <= 6) return between(dice, 1, 13);  // fits before the score's zone
  if (kind <= 8) return between(dice, 14, 40);
  return between(dice, 41, 240);
}

Answers nameAnswers(Dice& dice) {
  Answers answers;
  if (chance(dice, 5)) answers.attempts.push_back({plainName(dice, 2) + "," + "X", true});
  int kind = between(dice, 1, 20);
  if (kind <= 2) {
    answers.attempts.push_back({blanks(dice, 3), false});  // the empty name
  } else if (kind <= 5) {
    Text name = quotedName(dice, std::min(nameLength(dice) + 1, 240));
    Text typed = blanks(dice, 2) + "\"" + name;
    if (chance(dice, 80)) typed += "\"" + blanks(dice, 2);  // without it, to the line's end
    answers.attempts.push_back({typed, false});
    answers.value = name;
  } else {
    Text name = plainName(dice, nameLength(dice));
    answers.attempts.push_back({blanks(dice, 2) + name + blanks(dice, 2), false});
    answers.value = name;
  }
  return answers;
}

Text hexDigits(unsigned value) {
  const char* digits = "0123456789ABCDEF";
  Text text;
  do {
    text.insert(text.begin(), digits[value % 16]);
    value /= 16;
  } while (value != 0);
  return text;
}

// Any number seeds the drones; a few answers are refused first.
Answers lastScoreAnswers(Dice& dice) {
  Answers answers;
  if (chance(dice, 5)) {
    const char* refused[] = {"12ABC", "ABC", "1,2", "1E39", "32768%", "5 5X"};
    answers.attempts.push_back({refused[below(dice, std::size(refused))], true});
  }
  Text typed;
  switch (between(dice, 1, 8)) {
    case 1:
      typed = "";  // 0
      break;
    case 2:
      typed = std::to_string(between(dice, -9, 9)) + "." + std::to_string(between(dice, 0, 99));
      break;
    case 3:
      typed = std::to_string(between(dice, 1, 9)) + "E" + std::to_string(between(dice, 0, 4));
      break;
    case 4:
      typed = "&H" + hexDigits(static_cast<unsigned>(between(dice, 0, 0xFFFF)));
      break;
    case 5:
      typed = std::to_string(between(dice, 1, 99)) + " " + std::to_string(between(dice, 100, 999));
      break;
    default:
      typed = std::to_string(between(dice, -99999, 99999));
      break;
  }
  answers.attempts.push_back({blanks(dice, 2) + typed, false});
  return answers;
}

// ---- Presses during play ----

struct TimedKey {
  ProgramTicks offset = 0;  // since the game's first arming
  KeyEvent key;
};

KeyEvent playKey(Dice& dice) {
  int kind = between(dice, 1, 100);
  if (kind <= 40) return keyNamed("F1");
  if (kind <= 60) return keyNamed("Up");
  if (kind <= 80) return keyNamed("Down");
  const char* typing = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ";
  return keyTyping(static_cast<unsigned char>(typing[below(dice, 63)]));
}

// Random presses at random times of the game, some of them held; the autopilot
// presses the trap keys of its games itself. Typed ahead in some games: Escape,
// "Y" and Enter, which answer the play-again question before it is asked, with
// no other typing after them.
std::vector<TimedKey> playPlan(Dice& dice, bool autopilot, bool typeAhead) {
  std::vector<TimedKey> plan;
  int presses = between(dice, 0, 60);
  for (int i = 0; i < presses; ++i) {
    std::uint64_t at = static_cast<std::uint64_t>(between(dice, 0, 40000));
    KeyEvent key = playKey(dice);
    if (autopilot && isTrapKey(key)) continue;
    int repeats = chance(dice, 6) ? between(dice, 10, 120) : 1;  // a long hold
    for (int r = 0; r < repeats; ++r)
      plan.push_back(
          {ticksFromMilliseconds(at + static_cast<std::uint64_t>(r) * kRepeatMilliseconds), key});
  }
  if (typeAhead) {
    ProgramTicks at = ticksFromMilliseconds(static_cast<std::uint64_t>(between(dice, 0, 35000)));
    std::erase_if(plan, [&](const TimedKey& t) { return t.offset >= at && !isTrapKey(t.key); });
    for (const char* name : {"Esc", "Y", "Enter"})
      plan.push_back({at, std::string_view(name) == "Y" ? keyTyping('Y') : keyNamed(name)});
  }
  std::stable_sort(plan.begin(), plan.end(),
                   [](const TimedKey& a, const TimedKey& b) { return a.offset < b.offset; });
  return plan;
}

// ---- The screen ----

enum class Question { Instructions, Name, LastScore, PlayAgain };

struct Prompt {
  Question question;
  const char* text;  // as the screen shows it, "?" and blank included
};

constexpr Prompt kPrompts[] = {
    {Question::Instructions, "DO YOU WANT INSTRUCTIONS? "},
    {Question::Name, "AH....YOUR NAME PLEASE ? "},
    {Question::LastScore, "YOUR LAST SCORE ? "},
    {Question::PlayAgain, "PLAY AGAIN (Y OR N)? "},
};

struct AskedQuestion {
  Question question;
  int row;  // where the prompt stands
};

// The question line input waits at: the nearest prompt at or above the cursor
// (a long line typed ahead may have scrolled it up by a few rows).
std::optional<AskedQuestion> questionOnScreen(const TextScreen& screen) {
  for (int row = screen.cursorRow; row >= std::max(1, screen.cursorRow - 8); --row) {
    Text text = rowText(screen, row);
    for (const Prompt& prompt : kPrompts) {
      if (text.starts_with(prompt.text)) return AskedQuestion{prompt.question, row};
    }
  }
  return std::nullopt;
}

// Whether the screen's rows, read one after the other, hold the text: a report
// longer than a row wraps onto the next.
bool screenShows(const TextScreen& screen, std::string_view text) {
  Text rows;
  for (int row = 1; row <= kScreenRows; ++row)
    rows += rowText(screen, row);
  return rows.find(text) != Text::npos;
}

std::string screenText(const TextScreen& screen) {
  std::string text;
  for (int row = 1; row <= kScreenRows; ++row) {
    Text line = rowText(screen, row);
    while (!line.empty() && line.back() == ' ')
      line.pop_back();
    text += "\n  |" + line;
  }
  return text;
}

// ---- The score file ----

struct FileSnapshot {
  bool exists = false;
  std::string bytes;
  ino_t inode = 0;
};

FileSnapshot snapshotOf(const char* name) {
  FileSnapshot snapshot;
  struct stat status {};
  if (::stat(name, &status) != 0) return snapshot;
  snapshot.exists = true;
  snapshot.inode = status.st_ino;
  std::ifstream in(name, std::ios::binary);
  snapshot.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return snapshot;
}

// The names in the current directory other than the score file.
std::string strayEntries() {
  std::string names;
  for (const auto& entry : fs::directory_iterator(".")) {
    std::string name = entry.path().filename().string();
    if (name != kScoreFileName) names += (names.empty() ? "" : ", ") + name;
  }
  return names;
}

// ---- The pacer that plays ----

// Thrown when the program is somewhere the soak cannot go on from.
struct SoakAborted {};

enum class Phase { Opening, Name, LastScore, Starting, Playing, Closing, HandOver, Ended };

// Plays the soak: answers each question as the screen shows it, feeds a
// ScriptedPacer with the presses of each game once play has begun, and checks
// what the program leaves behind after each game. Keys reach the keyboard
// through it, so that it knows which went where.
class SoakPacer final : public Pacer, public KeySink {
 public:
  SoakPacer(const SoakOptions& options, SoakReport& report)
      : options_(options), report_(report), dice_{std::mt19937_64(options.seed)} {
    freshScript();
    lastFile_.bytes.reserve(kFileRoom);
    // Past the credits and the banner; the instructions question is answered below.
    inner_->pressWhenIdle(keyNamed("Enter"));
    inner_->pressWhenIdle(keyNamed("Space"));
  }

  void attach(Console& console, GameState& state, RecordingSpeaker& speaker) {
    console_ = &console;
    state_ = &state;
    speaker_ = &speaker;
  }

  PaceDecision reachTime(ProgramTicks now) override {
    if (phase_ == Phase::Starting && anyTrapOn()) {
      startPlay(now);
    } else if (phase_ == Phase::Playing) {
      if (!anyTrapOn()) {
        endPlay();
      } else {
        if (now - playStart_ > kLongestGame) abort("a game that does not end");
        if (autopilot_ && pilotPresses_ > 0 && trapsReady(console_->keyboard)) {
          std::optional<TrapKey> key = autopilotChoice(*state_);
          // A balancing pilot holds its fire while the score is not below 0.
          if (key == TrapKey::F1 && balancing_ && state_->score >= 0) key.reset();
          if (key) {
            --pilotPresses_;
            keyDown(trapKeyEvent(*key));
          }
        }
      }
    }
    PaceDecision decision = inner_->reachTime(now);
    // Consulted at every trap check, so that the start and end of play are seen.
    decision.nextDeadline = std::min(decision.nextDeadline, now + kTicksPerTrapCheck);
    return decision;
  }

  ProgramTicks idle(ProgramTicks now, IdleKind kind) override {
    report_.programTime = now;
    if (kind == IdleKind::LineInput) {
      answerQuestion();
    } else if (phase_ == Phase::HandOver && kind == IdleKind::WaitKey) {
      endOfRun();
    } else if (phase_ != Phase::Opening) {
      abort("a wait for a key nobody planned");
    }
    return inner_->idle(now, kind);
  }

  void keyDown(const KeyEvent& key) override {
    ++report_.keysPressed;
    if (phase_ == Phase::Playing && key.hasCharacter && key.character == '\r') {
      std::lock_guard lock(console_->keyboard.queueMutex);
      enterQueued_ = enterQueued_ || console_->keyboard.queue.size() < kKeyQueueCapacity;
    }
    console_->keyboard.keyDown(key);
  }

 private:
  void freshScript() { inner_ = std::make_unique<ScriptedPacer>(*this); }

  bool anyTrapOn() const {
    return std::any_of(console_->keyboard.traps.begin(), console_->keyboard.traps.end(),
                       [](const KeyTrap& trap) { return trap.state != TrapState::Off; });
  }

  void fail(const std::string& what) {
    if (report_.failures.size() < kMaxFailures) {
      report_.failures.push_back("game " + std::to_string(game_) + ": " + what);
    }
  }
  [[noreturn]] void abort(const std::string& what) {
    fail(what + ", the screen:" + screenText(console_->screen));
    throw SoakAborted{};
  }

  void type(const Text& typed) {
    ScriptEvent event;
    event.keys = lineKeys(typed);
    inner_->push(event);
  }

  void answerQuestion() {
    std::optional<AskedQuestion> asked = questionOnScreen(console_->screen);
    if (!asked) abort("line input without a question of the game");
    if (phase_ == Phase::Opening && asked->question == Question::Instructions) {
      bool wanted = chance(dice_, 30);
      type(wanted ? "y" : "n");
      if (wanted) inner_->pressWhenIdle(keyNamed("Space"));  // leaves the instructions page
      return;
    }
    if (phase_ == Phase::Opening && asked->question == Question::Name) phase_ = Phase::Name;
    if (phase_ == Phase::Closing && asked->question == Question::Name) {
      // Typed ahead during play, "Y" and Enter answered the question unseen.
      if (!enterQueued_) abort("a new game without the play-again question answered");
      ++report_.answeredAhead;
      closingPassed();
      phase_ = Phase::Name;
    }
    switch (phase_) {
      case Phase::Name:
        if (asked->question != Question::Name) break;
        if (pending_.attempts.empty()) beginGame();
        answer(*asked, Phase::LastScore);
        return;
      case Phase::LastScore:
        if (asked->question != Question::LastScore) break;
        if (pending_.attempts.empty()) pending_ = lastScoreAnswers(dice_);
        answer(*asked, Phase::Starting);
        return;
      case Phase::Closing:
        if (asked->question != Question::PlayAgain) break;
        ++report_.askedPlayAgain;
        checkClosingScreen(*asked);
        closingPassed();
        answerPlayAgain();
        return;
      default:
        break;
    }
    abort("an unexpected question");
  }

  // Types the next planned attempt; after a refused one the question must come
  // again right below "Redo from start".
  void answer(const AskedQuestion& asked, Phase next) {
    if (redoExpected_) {
      if (asked.row < 2 ||
          !rowText(console_->screen, asked.row - 1).starts_with("Redo from start")) {
        abort("a refused answer without \"Redo from start\"");
      }
      ++report_.refusedAnswers;
      redoExpected_ = false;
    }
    Attempt attempt = pending_.attempts.front();
    pending_.attempts.erase(pending_.attempts.begin());
    type(attempt.typed);
    if (attempt.refused) {
      redoExpected_ = true;
      return;
    }
    if (next == Phase::LastScore) name_ = pending_.value;
    Answers done = std::move(pending_);  // released, not kept as room for the next
    pending_ = {};
    phase_ = next;
  }

  // At the name question of a new game: the reset has released the game before.
  void beginGame() {
    ++game_;
    Text().swap(name_);        // the soak's own memory of the game before
    speaker_->events.clear();  // the recording of a game is not the program's memory
    speaker_->events.shrink_to_fit();
    HeapUsage heap = heapUsage();
    if (game_ == 1) report_.heapAtFirstGame = heap;
    report_.heapAtLastGame = heap;
    HeapUsage& peak =
        game_ <= (options_.games + 1) / 2 ? report_.heapPeakFirstHalf : report_.heapPeakSecondHalf;
    peak = {std::max(peak.blocks, heap.blocks), std::max(peak.bytes, heap.bytes)};

    pending_ = nameAnswers(dice_);
    autopilot_ = chance(dice_, 30);
    report_.autopilotGames += autopilot_;
    // Some pilots give up part way, some keep the score about 0: the scores
    // spread, and some games end with exactly 0.
    int pilot = between(dice_, 1, 3);
    pilotPresses_ = pilot == 1 ? between(dice_, 0, 150) : std::numeric_limits<int>::max();
    balancing_ = pilot == 2;
    plan_ = playPlan(dice_, autopilot_, game_ < options_.games && chance(dice_, 25));
    enterQueued_ = false;
  }

  void startPlay(ProgramTicks now) {
    playStart_ = now;
    phase_ = Phase::Playing;
    for (const TimedKey& press : plan_)
      inner_->pressAt(now + press.offset, press.key);
    plan_.clear();
    plan_.shrink_to_fit();
  }

  // The traps went off: a game-over text is being printed. Presses still planned
  // would have come after the game.
  void endPlay() {
    score_ = state_->score;
    if (state_->fuel >= 1) ++report_.lostByLives;
    freshScript();
    phase_ = Phase::Closing;
  }

  void checkClosingScreen(const AskedQuestion& asked) {
    if (state_->score != score_) fail("the score changed after the game was over");
    // A short name keeps row 17 to one row; keys typed during play may have
    // scrolled the screen, which moves the prompt off row 22.
    const Text told = "YOUR SCORE, " + name_ + ", WAS";
    if (asked.row == 22 && name_.size() <= 13 && !rowText(console_->screen, 17).starts_with(told)) {
      fail("row 17 does not begin with \"" + told + "\":" + screenText(console_->screen));
    }
  }

  // The closing screen is behind: the score file must show this game.
  void closingPassed() {
    ++report_.games;
    if (report_.games == 1 || score_ > report_.bestScore) report_.bestScore = score_;
    if (report_.games == 1 || score_ < report_.worstScore) report_.worstScore = score_;
    checkScoreFile();
    if (options_.afterGame) options_.afterGame(report_.games);
  }

  void checkScoreFile() {
    FileSnapshot file = snapshotOf(kScoreFileName);
    if (score_ >= 0) {
      ++report_.scoreFilesWritten;
      report_.zeroScores += score_ == 0;
      if (!file.exists) {
        fail("no score file after a ranking score");
      } else if (std::string problem = scoreFileProblem(file.bytes, name_, score_);
                 !problem.empty()) {
        fail(problem);
      } else if (lastFile_.exists && file.inode == lastFile_.inode) {
        fail("the score file was not replaced by a new one");
      }
    } else {
      ++report_.scoreFilesKept;
      if (file.exists != lastFile_.exists || file.bytes != lastFile_.bytes ||
          file.inode != lastFile_.inode) {
        fail("the score file changed after a score below 0");
      }
    }
    // Copied into room reserved once, so that the soak's own holdings do not
    // change the heap it measures.
    lastFile_.exists = file.exists;
    lastFile_.inode = file.inode;
    lastFile_.bytes.assign(file.bytes);
    if (std::string stray = strayEntries(); !stray.empty()) fail("left behind: " + stray);
  }

  void answerPlayAgain() {
    if (report_.games < options_.games) {
      type("Y");
      phase_ = Phase::Name;
      return;
    }
    const char* others[] = {"N", "y", "", "YES", "n", "Q"};
    type(others[below(dice_, std::size(others))]);
    phase_ = Phase::HandOver;
  }

  // MENU.EXE is not there: the report, the pause, and a key ends the run.
  void endOfRun() {
    if (!screenShows(console_->screen, "File not found in module VORPAX2  at address ") ||
        !screenShows(console_->screen, kHitAnyKey)) {
      abort("the hand-over did not fail with \"File not found\"");
    }
    report_.handOverReported = true;
    inner_->pressWhenIdle(chance(dice_, 50) ? keyNamed("Esc") : keyTyping('Y'));
    phase_ = Phase::Ended;
  }

  const SoakOptions& options_;
  SoakReport& report_;
  Dice dice_;
  Console* console_ = nullptr;
  GameState* state_ = nullptr;
  RecordingSpeaker* speaker_ = nullptr;
  std::unique_ptr<ScriptedPacer> inner_;

  Phase phase_ = Phase::Opening;
  int game_ = 0;
  Answers pending_;
  bool redoExpected_ = false;
  Text name_;
  bool autopilot_ = false;
  int pilotPresses_ = 0;  // the presses the autopilot makes before it gives up
  bool balancing_ = false;
  std::vector<TimedKey> plan_;
  ProgramTicks playStart_ = 0;
  bool enterQueued_ = false;
  Single score_ = 0;
  FileSnapshot lastFile_;
};

// The program on the headless stand-ins, as the headless driver runs it.
struct SoakRun {
  SoakRun(const SoakOptions& options, SoakReport& report) : pacer(options, report) {
    pacer.attach(console, state, speaker);
  }
  SoakRun(const SoakRun&) = delete;
  SoakRun& operator=(const SoakRun&) = delete;

  Keyboard keyboard;
  HeadlessPlatform headless{keyboard, &files};
  RecordingSpeaker& speaker = headless.speaker;
  SoakPacer pacer;
  PosixFiles files;  // the score files are real: the soak checks them on disk
  Console console{headless.platform(pacer), keyboard};
  GameState state;
};

// One line of the file: the name, the comma, the score as the number format
// gives a whole number (a sign place, digits, a blank), then CR LF.
std::string lineProblem(std::string_view line, std::string_view name, Single score) {
  std::size_t comma = line.rfind(',');
  if (comma == std::string_view::npos) return "no comma";
  if (line.substr(0, comma) != name) return "not the name expected";
  std::string_view number = line.substr(comma + 1);
  if (number.size() < 3 || (number.front() != ' ' && number.front() != '-') ||
      number.back() != ' ') {
    return "a score without its sign place and blank";
  }
  std::string_view digits = number.substr(1, number.size() - 2);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return "a score that is not a whole number";
  }
  double value = std::strtod(std::string(digits).c_str(), nullptr);
  if (number.front() == '-') value = -value;
  if (value != static_cast<double>(score)) return "a score that reads back differently";
  return "";
}

}  // namespace

std::string scoreFileProblem(const std::string& bytes, const std::string& name, Single score) {
  constexpr int kLines = 10;
  const int playerLine = score > 0 ? 0 : kLines - 1;
  std::size_t start = 0;
  for (int i = 0; i < kLines; ++i) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos)
      return "line " + std::to_string(i + 1) + " missing or without CR LF";
    std::string_view line(bytes.data() + start, end - start);
    if (line.find_first_of("\r\n") != std::string_view::npos) {
      return "line " + std::to_string(i + 1) + " holds a stray CR or LF";
    }
    std::string problem =
        i == playerLine ? lineProblem(line, name, score) : lineProblem(line, "", 0);
    if (!problem.empty()) return "line " + std::to_string(i + 1) + ": " + problem;
    start = end + 2;
  }
  if (start != bytes.size()) return "bytes after the tenth line";
  return "";
}

SoakReport runSoak(const SoakOptions& options) {
  SoakReport report;
  ScratchDirectory directory;
  auto run = std::make_unique<SoakRun>(options, report);
  try {
    report.exitCode = runToEnd(run->console, [&] { programFlow(run->console, run->state); });
  } catch (const SoakAborted&) {
    // Told in the failures.
  }
  if (report.exitCode == kExitKeysExhausted) {
    report.failures.push_back("the program waited for keys after the soak's last one");
  }
  if (report.failures.empty()) {
    if (report.games != options.games) report.failures.push_back("not every game was played");
    if (!report.handOverReported) report.failures.push_back("the run ended before the hand-over");
    if (report.exitCode != kExitFatal) {
      report.failures.push_back("exit code " + std::to_string(report.exitCode) + ", not 255");
    }
  }
  return report;
}

}  // namespace vorpax::support
