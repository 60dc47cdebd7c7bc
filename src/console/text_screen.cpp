#include "console/text_screen.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "console/fatal_error.h"

namespace vorpax {

namespace {

constexpr int kScrollRows = 24;  // rows 1 to 24 scroll
constexpr int kKeyLineRow = 25;  // never scrolls
constexpr int kZoneWidth = 14;
constexpr int kKeyFieldWidth = 8;
constexpr std::uint8_t kBlank = 32;
constexpr std::uint8_t kPlainAttribute = 0x07;  // light grey on black

Cell* rowStart(TextScreen& screen, int row) {
  return &cellAt(screen, row, 1);
}

// Fills count cells with one cell by doubling copies: a plain loop over the
// two-byte cells is not vectorised and makes a clear several times slower.
void fillCells(Cell* first, std::size_t count, Cell cell) {
  if (count == 0) return;
  first[0] = cell;
  std::size_t done = 1;
  while (done < count) {
    const std::size_t chunk = std::min(done, count - done);
    std::memcpy(first + done, first, chunk * sizeof(Cell));
    done += chunk;
  }
}

void fillRow(TextScreen& screen, int row, Cell cell) {
  fillCells(rowStart(screen, row), static_cast<std::size_t>(screen.width), cell);
}

// Row 25: the function-key legend while it is shown, else blanks; both in the
// current attribute. No key has a text assigned, so each field is its number.
void drawKeyLine(TextScreen& screen) {
  fillRow(screen, kKeyLineRow, Cell{kBlank, screen.attribute});
  if (!screen.legendShown) return;
  Cell* row = rowStart(screen, kKeyLineRow);
  const int keys = screen.width / kKeyFieldWidth;
  for (int key = 1; key <= keys; ++key) {
    Cell* field = row + (key - 1) * kKeyFieldWidth;
    if (key >= 10) {
      field[0].code = static_cast<std::uint8_t>('0' + key / 10);
      field[1].code = static_cast<std::uint8_t>('0' + key % 10);
    } else {
      field[0].code = static_cast<std::uint8_t>('0' + key);
    }
  }
}

// Rows 2 to 24 move up one row; row 24 becomes blanks. Row 25 stays.
void scrollRegion(TextScreen& screen) {
  const std::ptrdiff_t width = screen.width;
  Cell* top = rowStart(screen, 1);
  std::copy(top + width, top + kScrollRows * width, top);
  fillRow(screen, kScrollRows, Cell{kBlank, screen.attribute});
}

// Every cell a plain blank, as after the display switches modes or widths.
void resetCells(TextScreen& screen) {
  fillCells(screen.cells.data(), screen.cells.size(), Cell{kBlank, kPlainAttribute});
}

std::uint8_t attributeOf(int foreground, int background) {
  const int blink = foreground >= 16 ? 0x80 : 0;
  return static_cast<std::uint8_t>(blink | (background % 8) << 4 | (foreground % 16));
}

void applyEnding(TextScreen& screen, PrintEnd ending) {
  switch (ending) {
    case PrintEnd::NewLine:
      lineEnd(screen);
      break;
    case PrintEnd::Stay:
      break;
    case PrintEnd::NextZone: {
      // The next zone is taken only when a whole zone still fits behind it.
      const int c = screen.cursorColumn - 1;
      const int step = kZoneWidth - c % kZoneWidth;
      if (screen.width - c >= step + kZoneWidth) {
        for (int i = 0; i < step; ++i)
          putCode(screen, kBlank);
      } else if (c > 0) {
        lineEnd(screen);
      }
      break;
    }
  }
}

// The codes one after the other, as putCode would put them, written a row's
// run at a time.
void putCodes(TextScreen& screen, const char* codes, std::size_t length) {
  while (length > 0) {
    if (screen.cursorColumn > screen.width) lineEnd(screen);
    const std::size_t room = static_cast<std::size_t>(screen.width + 1 - screen.cursorColumn);
    const std::size_t run = std::min(length, room);
    Cell* cell = &cellAt(screen, screen.cursorRow, screen.cursorColumn);
    for (std::size_t i = 0; i < run; ++i) {
      cell[i] = Cell{static_cast<std::uint8_t>(codes[i]), screen.attribute};
    }
    screen.cursorColumn += static_cast<int>(run);
    codes += run;
    length -= run;
  }
}

// One print item: an item that does not fit behind the cursor starts a new
// row first, unless it already starts in column 1 (then it wraps).
void printItem(TextScreen& screen, const char* codes, std::size_t length, PrintEnd ending) {
  const int c = screen.cursorColumn - 1;
  if (c > 0 && length > static_cast<std::size_t>(screen.width - c)) lineEnd(screen);
  putCodes(screen, codes, length);
  applyEnding(screen, ending);
}

// ---- The text of a number ----

// A decimal digit string: the value is digits × 10^exponent, most significant
// digit first. A single's exact value has at most 112 significant digits.
struct Decimal {
  std::array<std::uint8_t, 120> digit{};
  int count = 0;
  int exponent = 0;
};

// The exact decimal value of a positive finite single. The single is m × 2^k;
// for k < 0 that is m × 5^-k × 10^k. The integer is built in base 10^9 limbs.
Decimal exactDecimal(Single magnitude) {
  std::uint32_t bits = 0;
  static_assert(sizeof bits == sizeof magnitude);
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int biased = static_cast<int>(bits >> 23);
  std::uint32_t m = bits & 0x7FFFFFu;
  int k = -149;
  if (biased != 0) {
    m |= 0x800000u;
    k = biased - 150;
  }
  const int zeros = std::countr_zero(m);
  m >>= zeros;
  k += zeros;

  constexpr std::uint64_t kBase = 1'000'000'000;
  std::array<std::uint32_t, 16> limb{};
  int used = 1;
  limb[0] = m;  // m < 2^24 < 10^9
  auto multiply = [&](std::uint64_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < used; ++i) {
      const std::uint64_t product = limb[i] * factor + carry;
      limb[i] = static_cast<std::uint32_t>(product % kBase);
      carry = product / kBase;
    }
    while (carry != 0) {
      limb[used++] = static_cast<std::uint32_t>(carry % kBase);
      carry /= kBase;
    }
  };

  Decimal d;
  if (k >= 0) {
    for (int left = k; left > 0; left -= 29)
      multiply(std::uint64_t{1} << std::min(left, 29));
  } else {
    d.exponent = k;
    constexpr std::uint64_t kFivePower13 = 1'220'703'125;
    int left = -k;
    for (; left >= 13; left -= 13)
      multiply(kFivePower13);
    std::uint64_t rest = 1;
    for (; left > 0; --left)
      rest *= 5;
    multiply(rest);
  }

  // The top limb without leading zeros, every other limb as nine digits.
  std::uint8_t top[10];
  int topCount = 0;
  for (std::uint32_t v = limb[used - 1]; v != 0; v /= 10)
    top[topCount++] = v % 10;
  while (topCount > 0)
    d.digit[d.count++] = top[--topCount];
  for (int i = used - 2; i >= 0; --i) {
    std::uint32_t v = limb[i];
    for (int j = 8; j >= 0; --j) {
      d.digit[d.count + j] = v % 10;
      v /= 10;
    }
    d.count += 9;
  }
  return d;
}

// Rounds to `keep` significant digits, half away from zero: the first dropped
// digit decides. A carry out of the first digit leaves the single digit 1.
void roundToDigits(Decimal& d, int keep) {
  if (d.count <= keep) return;
  const bool up = d.digit[keep] >= 5;
  d.exponent += d.count - keep;
  d.count = keep;
  if (!up) return;
  int i = keep - 1;
  while (i >= 0 && d.digit[i] == 9)
    d.digit[i--] = 0;
  if (i >= 0) {
    ++d.digit[i];
  } else {
    d.digit[0] = 1;
    d.count = 1;
    d.exponent += keep;
  }
}

void dropTrailingZeros(Decimal& d) {
  while (d.count > 1 && d.digit[d.count - 1] == 0) {
    --d.count;
    ++d.exponent;
  }
}

// The longest text is 13 codes, e.g. "-1.234568E-45".
struct NumberText {
  char code[16];
  std::size_t length = 0;
  void add(char c) { code[length++] = c; }
};

NumberText numberText(Single value) {
  NumberText text;
  if (!std::isfinite(value)) raiseFatal(error::kOverflow);
  if (value == 0) {
    text.add(' ');
    text.add('0');
    return text;
  }
  text.add(value < 0 ? '-' : ' ');

  Decimal d = exactDecimal(std::fabs(value));
  roundToDigits(d, 16);
  dropTrailingZeros(d);
  roundToDigits(d, 7);
  dropTrailingZeros(d);

  const int n = d.count;
  const int e = d.exponent;
  auto addDigits = [&](int from, int to) {
    for (int i = from; i < to; ++i)
      text.add(static_cast<char>('0' + d.digit[i]));
  };
  if (std::abs(e) > 7 || n + e > 7) {
    addDigits(0, 1);
    if (n > 1) {
      text.add('.');
      addDigits(1, n);
    }
    const int power = e + n - 1;
    text.add('E');
    text.add(power < 0 ? '-' : '+');
    const int magnitude = std::abs(power);
    if (magnitude >= 100) text.add(static_cast<char>('0' + magnitude / 100));
    text.add(static_cast<char>('0' + magnitude / 10 % 10));
    text.add(static_cast<char>('0' + magnitude % 10));
  } else if (e >= 0) {
    addDigits(0, n);
    for (int i = 0; i < e; ++i)
      text.add('0');
  } else if (n + e > 0) {
    addDigits(0, n + e);
    text.add('.');
    addDigits(n + e, n);
  } else {
    text.add('.');
    for (int i = 0; i < -(n + e); ++i)
      text.add('0');
    addDigits(0, n);
  }
  return text;
}

}  // namespace

Cell& cellAt(TextScreen& screen, int row, int column) {
  return screen.cells[static_cast<std::size_t>((row - 1) * screen.width + (column - 1))];
}

const Cell& cellAt(const TextScreen& screen, int row, int column) {
  return screen.cells[static_cast<std::size_t>((row - 1) * screen.width + (column - 1))];
}

Text rowText(const TextScreen& screen, int row) {
  Text text;
  for (int column = 1; column <= screen.width; ++column) {
    text.push_back(static_cast<char>(cellAt(screen, row, column).code));
  }
  return text;
}

ScreenView screenView(const TextScreen& screen) {
  ScreenView view;
  view.width = screen.width;
  view.cells = std::span<const Cell>(screen.cells.data(),
                                     static_cast<std::size_t>(kScreenRows * screen.width));
  view.cursorRow = screen.cursorRow;
  view.cursorColumn = screen.cursorColumn > screen.width ? screen.width : screen.cursorColumn;
  view.wrapPending = screen.cursorColumn > screen.width;
  view.cursorShown = screen.cursorVisible || screen.editCursor != EditCursor::None;
  view.cursorSwitchedOn = screen.cursorVisible;
  view.cursorShape =
      screen.editCursor == EditCursor::Insert ? CursorShape::Insert : CursorShape::Normal;
  view.border = screen.border;
  return view;
}

void clearScreen(TextScreen& screen) {
  fillCells(screen.cells.data(), static_cast<std::size_t>(kScrollRows * screen.width),
            Cell{kBlank, screen.attribute});
  drawKeyLine(screen);
  screen.cursorRow = 1;
  screen.cursorColumn = 1;
}

void setScreenMode(TextScreen& screen) {
  if (screen.colourTextMode) return;
  screen.colourTextMode = true;
  resetCells(screen);
  screen.foreground = 7;
  screen.background = 0;
  screen.border = 0;
  screen.attribute = kPlainAttribute;
  screen.cursorRow = 1;
  screen.cursorColumn = 1;
}

void setWidth(TextScreen& screen, int columns) {
  if (columns != 40 && columns != 80) raiseFatal(error::kIllegalFunctionCall);
  if (columns == screen.width) return;
  screen.width = columns;
  resetCells(screen);
  drawKeyLine(screen);
  screen.cursorRow = 1;
  screen.cursorColumn = 1;
}

void hideKeyLine(TextScreen& screen) {
  if (!screen.legendShown) return;
  screen.legendShown = false;
  drawKeyLine(screen);
}

void showKeyLine(TextScreen& screen) {
  if (screen.legendShown) return;
  screen.legendShown = true;
  drawKeyLine(screen);
}

void setColour(TextScreen& screen, std::optional<int> foreground, std::optional<int> background,
               std::optional<int> border) {
  auto outside = [](std::optional<int> v, int high) { return v && (*v < 0 || *v > high); };
  if (!foreground && !background && !border) raiseFatal(error::kIllegalFunctionCall);
  if (outside(foreground, 31) || outside(background, 15) || outside(border, 15)) {
    raiseFatal(error::kIllegalFunctionCall);
  }
  screen.foreground = foreground.value_or(screen.foreground);
  screen.background = background.value_or(screen.background);
  screen.border = border.value_or(screen.border);
  screen.attribute = attributeOf(screen.foreground, screen.background);
}

void locate(TextScreen& screen, std::optional<int> row, std::optional<int> column,
            std::optional<int> visibility) {
  const int lastRow = screen.legendShown ? kScrollRows : kKeyLineRow;
  if (row && (*row < 1 || *row > lastRow)) raiseFatal(error::kIllegalFunctionCall);
  if (column && (*column < 1 || *column > screen.width)) raiseFatal(error::kIllegalFunctionCall);
  if (visibility && *visibility != 0 && *visibility != 1) raiseFatal(error::kIllegalFunctionCall);
  screen.cursorRow = row.value_or(screen.cursorRow);
  screen.cursorColumn = column.value_or(screen.cursorColumn);
  if (visibility) screen.cursorVisible = *visibility == 1;
}

// A value outside its range goes to the general form, which raises the error
// from its own place, whichever form was called.
void setColour(TextScreen& screen, int foreground) {
  if (foreground < 0 || foreground > 31) {
    setColour(screen, std::optional<int>(foreground));
    return;
  }
  screen.foreground = foreground;
  screen.attribute = attributeOf(screen.foreground, screen.background);
}

void setColour(TextScreen& screen, int foreground, int background) {
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15) {
    setColour(screen, std::optional<int>(foreground), std::optional<int>(background));
    return;
  }
  screen.foreground = foreground;
  screen.background = background;
  screen.attribute = attributeOf(screen.foreground, screen.background);
}

void locate(TextScreen& screen, int row, int column) {
  const int lastRow = screen.legendShown ? kScrollRows : kKeyLineRow;
  if (row < 1 || row > lastRow || column < 1 || column > screen.width) {
    locate(screen, std::optional<int>(row), std::optional<int>(column));
    return;
  }
  screen.cursorRow = row;
  screen.cursorColumn = column;
}

void putCode(TextScreen& screen, std::uint8_t code) {
  if (screen.cursorColumn > screen.width) lineEnd(screen);
  cellAt(screen, screen.cursorRow, screen.cursorColumn) = Cell{code, screen.attribute};
  ++screen.cursorColumn;
}

void lineEnd(TextScreen& screen) {
  screen.cursorColumn = 1;
  if (screen.cursorRow >= kScrollRows) {
    screen.cursorRow = kScrollRows;
    scrollRegion(screen);
  } else {
    ++screen.cursorRow;
  }
}

void printText(TextScreen& screen, const Text& text, PrintEnd ending) {
  printItem(screen, text.data(), text.size(), ending);
}

void printNumber(TextScreen& screen, Single value, PrintEnd ending) {
  NumberText text = numberText(value);
  text.add(' ');
  printItem(screen, text.code, text.length, ending);
}

void tabTo(TextScreen& screen, int column) {
  int target = column;
  if (column <= 0) {
    target = 1;
  } else if (column > screen.width) {
    target = column % screen.width;
    if (target == 0) target = 1;
  }
  if (screen.cursorColumn - 1 > target - 1) lineEnd(screen);
  while (screen.cursorColumn < target)
    putCode(screen, kBlank);
}

Text formatNumber(Single value) {
  const NumberText text = numberText(value);
  return Text(text.code, text.length);
}

}  // namespace vorpax
