#pragma once
// A small xterm-like terminal for renderer tests: it interprets the bytes a
// renderer emits into a grid of {code point, foreground, background} and notes
// every byte or sequence it does not understand as a fault.
//
// Understood: CUP (CSI r;c H), CUF (CSI n C), CR, LF (scrolls at the bottom),
// ED 2, ECH (CSI n X), SGR 0 / 30-37 / 40-47 / 90-97 / 38;2;r;g;b / 48;2;r;g;b,
// DECTCEM (CSI ?25 h/l), synchronized output (CSI ?2026 h/l), DECSCUSR (CSI n SP
// q) and UTF-8 text with auto-wrap after the last column.
//
// It also keeps the ink that glyphs wider than their cells leave beside them,
// as xterm with a TrueType font does: xterm draws a run of text (characters
// with no control or escape between them, in one write or across several) at
// once, each glyph unclipped within the run, so a glyph inks the cells beside
// it that belong to the same run; a run's own edges clip it. The ink stays
// until its cell is drawn again or erased.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorpax {

// Colours are 0xRRGGBB; the terminal's own default colour is apart from all of them.
inline constexpr std::uint32_t kVtDefaultColour = 0xFF000000;

struct VtCell {
  char32_t codePoint = U' ';
  std::uint32_t foreground = kVtDefaultColour;
  std::uint32_t background = kVtDefaultColour;
  friend bool operator==(const VtCell&, const VtCell&) = default;
};

// What a terminal's 16-colour palette shows for SGR 30-37 / 90-97 (ANSI order:
// black, red, green, yellow, blue, magenta, cyan, white, then the bright half).
inline constexpr std::uint32_t kVtAnsiPalette[16] = {
    0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
    0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF,
};

struct VirtualTerminal {
  int rows = 0;
  int columns = 0;
  std::vector<VtCell> grid;
  std::vector<bool> ink;  // per cell: a neighbour's glyph has drawn into it
  // The last cell printed when nothing but text has come since, else row 0:
  // the run of text that a glyph printed next joins.
  int runRow = 0;
  int runColumn = 0;
  int cursorRow = 1;  // 1-based
  int cursorColumn = 1;
  bool pendingWrap = false;  // a glyph went into the last column
  std::uint32_t foreground = kVtDefaultColour;
  std::uint32_t background = kVtDefaultColour;
  bool cursorVisible = true;
  int cursorStyle = 0;  // last DECSCUSR parameter
  bool synchronized = false;
  std::vector<std::string> faults;

  VtCell& at(int row, int column) { return grid[(row - 1) * columns + (column - 1)]; }
  const VtCell& at(int row, int column) const { return grid[(row - 1) * columns + (column - 1)]; }
  bool inked(int row, int column) const { return ink[(row - 1) * columns + (column - 1)]; }
  void setInk(int row, int column, bool on) { ink[(row - 1) * columns + (column - 1)] = on; }
};

inline bool isBlankCodePoint(char32_t c) {
  return c == U' ' || c == U'\u00A0';
}

// Contents that no renderer produces, as after a resize that reflowed old text.
inline void fillWithGarbage(VirtualTerminal& vt) {
  vt.grid.assign(static_cast<std::size_t>(vt.rows * vt.columns), VtCell{U'?', 0x123456, 0x654321});
  vt.ink.assign(vt.grid.size(), false);
  vt.runRow = 0;
}

inline VirtualTerminal makeVirtualTerminal(int rows, int columns) {
  VirtualTerminal vt;
  vt.rows = rows;
  vt.columns = columns;
  fillWithGarbage(vt);
  return vt;
}

// A resize leaves unknown contents, and the cursor wherever the reflow took
// it: here the bottom right corner.
inline void resizeVirtualTerminal(VirtualTerminal& vt, int rows, int columns) {
  vt.rows = rows;
  vt.columns = columns;
  fillWithGarbage(vt);
  vt.cursorRow = std::max(rows, 1);
  vt.cursorColumn = std::max(columns, 1);
  vt.pendingWrap = false;
}

namespace vt_detail {

inline void lineFeed(VirtualTerminal& vt) {
  vt.pendingWrap = false;
  if (vt.cursorRow < vt.rows) {
    ++vt.cursorRow;
    return;
  }
  vt.grid.erase(vt.grid.begin(), vt.grid.begin() + vt.columns);
  vt.grid.insert(vt.grid.end(), static_cast<std::size_t>(vt.columns),
                 VtCell{U' ', vt.foreground, vt.background});
  vt.ink.erase(vt.ink.begin(), vt.ink.begin() + vt.columns);
  vt.ink.insert(vt.ink.end(), static_cast<std::size_t>(vt.columns), false);
}

// The cell just printed is drawn afresh, and inks its neighbour in the run or
// is inked by it, whichever of the two is a glyph.
inline void drawInRun(VirtualTerminal& vt, int row, int column) {
  vt.setInk(row, column, false);
  if (vt.runRow == row && vt.runColumn == column - 1) {
    const bool glyph = !isBlankCodePoint(vt.at(row, column).codePoint);
    const bool neighbourGlyph = !isBlankCodePoint(vt.at(row, column - 1).codePoint);
    if (neighbourGlyph) vt.setInk(row, column, true);
    if (glyph) vt.setInk(row, column - 1, true);
  }
  vt.runRow = row;
  vt.runColumn = column;
}

inline void print(VirtualTerminal& vt, char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
    vt.faults.push_back("control code point " + std::to_string(c));
    return;
  }
  if (vt.pendingWrap) {
    vt.cursorColumn = 1;
    lineFeed(vt);
  }
  vt.at(vt.cursorRow, vt.cursorColumn) = VtCell{c, vt.foreground, vt.background};
  drawInRun(vt, vt.cursorRow, vt.cursorColumn);
  if (vt.cursorColumn == vt.columns) {
    vt.pendingWrap = true;
  } else {
    ++vt.cursorColumn;
  }
}

inline int param(const std::vector<int>& params, std::size_t i, int fallback) {
  return i < params.size() && params[i] >= 0 ? params[i] : fallback;
}

inline void selectGraphicRendition(VirtualTerminal& vt, std::vector<int> params) {
  if (params.empty()) params.push_back(0);
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int p = params[i] < 0 ? 0 : params[i];
    if (p == 0) {
      vt.foreground = vt.background = kVtDefaultColour;
    } else if (p >= 30 && p <= 37) {
      vt.foreground = kVtAnsiPalette[p - 30];
    } else if (p >= 90 && p <= 97) {
      vt.foreground = kVtAnsiPalette[p - 90 + 8];
    } else if (p >= 40 && p <= 47) {
      vt.background = kVtAnsiPalette[p - 40];
    } else if ((p == 38 || p == 48) && i + 4 < params.size() && params[i + 1] == 2) {
      std::uint32_t rgb = 0;
      for (std::size_t k = i + 2; k <= i + 4; ++k) {
        if (params[k] < 0 || params[k] > 255) vt.faults.push_back("bad rgb component");
        rgb = rgb << 8 | static_cast<std::uint32_t>(params[k] & 0xFF);
      }
      (p == 38 ? vt.foreground : vt.background) = rgb;
      i += 4;
    } else {
      vt.faults.push_back("unexpected SGR " + std::to_string(p));
    }
  }
}

inline void controlSequence(VirtualTerminal& vt, bool privateMode, const std::vector<int>& params,
                            std::string_view intermediates, char final) {
  const std::string name = std::string(privateMode ? "?" : "") + std::string(intermediates) + final;
  if (name == "H") {
    vt.cursorRow = std::clamp(param(params, 0, 1), 1, vt.rows);
    vt.cursorColumn = std::clamp(param(params, 1, 1), 1, vt.columns);
    vt.pendingWrap = false;
  } else if (name == "C") {
    vt.cursorColumn = std::min(vt.cursorColumn + std::max(param(params, 0, 1), 1), vt.columns);
    vt.pendingWrap = false;
  } else if (name == "J" && param(params, 0, 0) == 2) {
    vt.grid.assign(vt.grid.size(), VtCell{U' ', kVtDefaultColour, vt.background});
    vt.ink.assign(vt.ink.size(), false);
  } else if (name == "X") {
    const int last = std::min(vt.cursorColumn + std::max(param(params, 0, 1), 1) - 1, vt.columns);
    for (int column = vt.cursorColumn; column <= last; ++column) {
      vt.at(vt.cursorRow, column) = VtCell{U' ', kVtDefaultColour, vt.background};
      vt.setInk(vt.cursorRow, column, false);
    }
  } else if (name == "m") {
    selectGraphicRendition(vt, params);
  } else if (name == "?h" || name == "?l") {
    const bool set = final == 'h';
    const int mode = param(params, 0, 0);
    if (mode == 25) {
      vt.cursorVisible = set;
    } else if (mode == 2026) {
      if (vt.synchronized == set) vt.faults.push_back("unbalanced synchronized output");
      vt.synchronized = set;
    } else {
      vt.faults.push_back("unexpected mode " + std::to_string(mode));
    }
  } else if (name == " q" && param(params, 0, 0) <= 6) {
    vt.cursorStyle = param(params, 0, 0);
  } else {
    vt.faults.push_back("unexpected sequence CSI " + name);
  }
}

}  // namespace vt_detail

inline void feed(VirtualTerminal& vt, std::string_view bytes) {
  std::size_t i = 0;
  auto next = [&]() -> int {
    return i < bytes.size() ? static_cast<unsigned char>(bytes[i++]) : -1;
  };
  while (i < bytes.size()) {
    const int b = next();
    if (b < 0x20 || b == 0x7F) vt.runRow = 0;  // a control or an escape ends the run of text
    if (b == 0x1B) {
      if (next() != '[') {
        vt.faults.push_back("ESC not followed by [");
        continue;
      }
      bool privateMode = false;
      std::vector<int> params;
      std::string intermediates;
      int c = next();
      if (c == '?') {
        privateMode = true;
        c = next();
      }
      int value = -1;  // -1: parameter left out
      bool any = false;
      for (; c >= '0' && c <= ';'; c = next()) {
        if (c == ';') {
          params.push_back(value);
          value = -1;
        } else if (c >= '0' && c <= '9') {
          value = (value < 0 ? 0 : value) * 10 + (c - '0');
        } else {
          vt.faults.push_back("unexpected parameter byte");
        }
        any = true;
      }
      if (any) params.push_back(value);
      for (; c >= 0x20 && c <= 0x2F; c = next())
        intermediates += static_cast<char>(c);
      if (c < 0x40 || c > 0x7E) {
        vt.faults.push_back("unterminated control sequence");
        continue;
      }
      vt_detail::controlSequence(vt, privateMode, params, intermediates, static_cast<char>(c));
    } else if (b == '\r') {
      vt.cursorColumn = 1;
      vt.pendingWrap = false;
    } else if (b == '\n') {
      vt_detail::lineFeed(vt);
    } else if (b < 0x80) {
      vt_detail::print(vt, static_cast<char32_t>(b));
    } else {
      // UTF-8: a lead byte and its continuation bytes, shortest form only.
      const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
      if (extra < 0 || b >= 0xF8) {
        vt.faults.push_back("bad UTF-8 lead byte");
        continue;
      }
      char32_t c = static_cast<char32_t>(b & (0x3F >> extra));
      bool ok = true;
      for (int k = 0; k < extra; ++k) {
        const int cont = next();
        if (cont < 0 || (cont & 0xC0) != 0x80) ok = false;
        c = c << 6 | static_cast<char32_t>(cont & 0x3F);
      }
      const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
      if (!ok || c < minimum[extra]) {
        vt.faults.push_back("bad UTF-8 sequence");
        continue;
      }
      vt_detail::print(vt, c);
    }
  }
}

}  // namespace vorpax
