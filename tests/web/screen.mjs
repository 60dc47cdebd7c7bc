// The page's picture read back as the PC's text screen, and compared with the
// headless driver's screen dump: each cell's 8x8 text pixels in the PC's
// colours, its character told by the console font's glyphs.
import {gunzipSync} from "node:zlib";

export const ROWS = 25;

// The PC's sixteen colours as 0xRRGGBB (src/pc/palette.h).
export const PC_COLOURS = [
  0x000000,
  0x0000aa,
  0x00aa00,
  0x00aaaa,
  0xaa0000,
  0xaa00aa,
  0xaa5500,
  0xaaaaaa,
  0x555555,
  0x5555ff,
  0x55ff55,
  0x55ffff,
  0xff5555,
  0xff55ff,
  0xffff55,
  0xffffff,
];

// The characters the project draws itself (the 8x8 console fonts lack them,
// or show the double lines with single ones): their shape is not checked.
const OWN_GLYPHS = new Set([
  ...Array.from({length: 0x256c - 0x2550 + 1}, (_, i) => 0x2550 + i),
  0x25ba,
  0x25c4,
  0x20a7,
  0x2310,
  0x221e,
  0x2229,
  0x2261,
]);

// A console font (PSF1, gzip-compressed as Debian installs its 8x8 ones): the
// glyph of each code point of its Unicode table, 8 rows of 8 bits, and the
// first code point of each glyph.
export function parseFont(gzipped) {
  const bytes = gunzipSync(gzipped);
  if (bytes[0] !== 0x36 || bytes[1] !== 0x04) throw new Error("the page's font is no PSF1 font");
  const mode = bytes[2];
  const height = bytes[3];
  const count = mode & 1 ? 512 : 256;
  if (height !== 8) throw new Error(`the page's font is 8x${height}, not 8x8`);
  if (!(mode & 2)) throw new Error("the page's font has no Unicode table");
  const glyphOf = new Map();  // code point -> Uint8Array(8)
  const nameOf = new Map();   // the glyph's rows as hex -> its first code point
  let at = 4 + count * height;
  for (let glyph = 0; glyph < count; glyph++) {
    const rows = bytes.subarray(4 + glyph * height, 4 + glyph * height + 8);
    // Its code points, up to FFFF; sequences (after FFFE) are left out.
    const points = [];
    let inSequence = false;
    for (;;) {
      const unit = bytes[at] | (bytes[at + 1] << 8);
      at += 2;
      if (unit === 0xffff) break;
      if (unit === 0xfffe)
        inSequence = true;
      else if (!inSequence)
        points.push(unit);
    }
    for (const point of points)
      if (!glyphOf.has(point)) glyphOf.set(point, rows);
    const key = Buffer.from(rows).toString("hex");
    if (points.length && !nameOf.has(key)) nameOf.set(key, points[0]);
  }
  return {glyphOf, nameOf};
}

// A screen dump of vorpax-headless (src/headless/screen_dump.h): width, the
// cursor, and each cell's character (as its code point) and attribute.
export function parseDump(text) {
  const lines = text.split("\n");
  const [width, cursorRow, cursorColumn, cursorOn] = lines[0].split(" ").map(Number);
  const cells = [];
  for (let row = 0; row < ROWS; row++) {
    const characters = [...lines[1 + row]];
    const attributes = lines[1 + ROWS + row];
    if (characters.length !== width || attributes.length !== 2 * width) {
      throw new Error(`screen dump row ${row + 1} is not ${width} cells wide`);
    }
    for (let column = 0; column < width; column++) {
      cells.push({
        character: characters[column].codePointAt(0),
        attribute: parseInt(attributes.slice(2 * column, 2 * column + 2), 16),
      });
    }
  }
  const rows = Array.from({length: ROWS}, (_, r) => lines[1 + r]);
  return {width, cursorRow, cursorColumn, cursorOn: cursorOn === 1, cells, rows};
}

// Runs in the page: every text pixel of every cell, as the index of its PC
// colour (hex digit), "?" for a colour that is none of them, "x" when the
// picture pixels it covers differ (or where the area is smaller than the text
// pixels, when it covers none of its own); and the same for the border around
// the text area as a whole. Each text pixel column and row starts where the
// renderer starts it: floor(i * area / text pixels) from the area's corner.
const SAMPLE_PAGE = `(() => {
  const canvas = document.getElementById("screen");
  const layout = window.vorpax.layout;
  if (!layout || !canvas.width) return null;
  const { columns, left, top, areaWidth, areaHeight } = layout;
  const width = canvas.width, height = canvas.height;
  const data = canvas.getContext("2d").getImageData(0, 0, width, height).data;
  const palette = new Map(${JSON.stringify(PC_COLOURS)}.map((c, i) => [c, i.toString(16)]));
  const colourAt = (x, y) => {
    const at = (y * width + x) * 4;
    return (data[at] << 16) | (data[at + 1] << 8) | data[at + 2];
  };
  const rowStart = (r) => top + Math.floor((r * areaHeight) / 200);
  const columnStart = (c) => left + Math.floor((c * areaWidth) / (columns * 8));
  const out = new Array(columns * ${ROWS} * 64);
  for (let row = 0; row < ${ROWS}; row++) {
    for (let column = 0; column < columns; column++) {
      for (let y = 0; y < 8; y++) {
        const y0 = rowStart(row * 8 + y), y1 = rowStart(row * 8 + y + 1);
        for (let x = 0; x < 8; x++) {
          const x0 = columnStart(column * 8 + x), x1 = columnStart(column * 8 + x + 1);
          let sample = "x";
          if (x0 >= 0 && y0 >= 0 && x1 <= width && y1 <= height && x1 > x0 && y1 > y0) {
            const first = colourAt(x0, y0);
            let same = true;
            for (let py = y0; py < y1 && same; py++)
              for (let px = x0; px < x1 && same; px++) same = colourAt(px, py) === first;
            sample = same ? (palette.get(first) ?? "?") : "x";
          }
          out[((row * columns + column) * 8 + y) * 8 + x] = sample;
        }
      }
    }
  }
  let border = null;
  for (let y = 0; y < height && border !== "x"; y++) {
    for (let x = 0; x < width; x++) {
      if (x >= left && x < left + areaWidth && y >= top && y < top + areaHeight) continue;
      const c = palette.get(colourAt(x, y)) ?? "?";
      if (border === null) border = c;
      else if (border !== c) { border = "x"; break; }
    }
  }
  return { columns, width, height, layout, border, pixels: out.join("") };
})()`;

// The canvas as cells: for each, 64 colour indices (-1: no PC colour, or not
// one colour across the pixels it covers), and the border's colour (-1 when
// it is not one PC colour). Null before the first frame.
export async function readCanvas(browser) {
  const sampled = await browser.evaluate(SAMPLE_PAGE);
  if (!sampled) return null;
  const {columns, pixels} = sampled;
  const cells = [];
  for (let i = 0; i < columns * ROWS; i++) {
    const colours = new Int8Array(64);
    for (let p = 0; p < 64; p++) {
      const c = pixels[i * 64 + p];
      colours[p] = c === "x" || c === "?" ? -1 : parseInt(c, 16);
    }
    cells.push(colours);
  }
  // null: the text area covers the whole canvas.
  const border = sampled.border === null               ? null :
      sampled.border === "x" || sampled.border === "?" ? -1 :
                                                         parseInt(sampled.border, 16);
  return {
    columns,
    cells,
    border,
    width: sampled.width,
    height: sampled.height,
    layout: sampled.layout
  };
}

// The cell's pixels of one colour as glyph rows (top bit leftmost).
function maskOf(colours, ink) {
  const rows = new Uint8Array(8);
  for (let y = 0; y < 8; y++)
    for (let x = 0; x < 8; x++)
      if (colours[y * 8 + x] === ink) rows[y] |= 0x80 >> x;
  return rows;
}

// One cell as {character, foreground, background}: the character is "?" when
// its pixels match no glyph of the font (or hold more than two colours).
export function readCell(colours, font) {
  const present = [...new Set(colours)];
  if (present.includes(-1) || present.length > 2)
    return {character: "?", foreground: -1, background: -1};
  if (present.length === 1) return {character: " ", foreground: -1, background: present[0]};
  // Either colour may be the ink; black paper first, as the game mostly prints.
  const order = present.includes(0) ? [present.find((c) => c !== 0), 0] : present;
  for (const ink of [order[0], order[1]]) {
    const name = font.nameOf.get(Buffer.from(maskOf(colours, ink)).toString("hex"));
    if (name !== undefined) {
      return {
        character: String.fromCodePoint(name),
        foreground: ink,
        background: present.find((c) => c !== ink)
      };
    }
  }
  return {character: "?", foreground: -1, background: -1};
}

// The canvas as 25 strings of its characters.
export function textOf(canvas, font) {
  const rows = [];
  for (let row = 0; row < ROWS; row++) {
    let text = "";
    for (let column = 0; column < canvas.columns; column++) {
      text += readCell(canvas.cells[row * canvas.columns + column], font).character;
    }
    rows.push(text);
  }
  return rows;
}

// What differs between the canvas and the dump, one line a cell, for the
// cells `which(row, column)` picks (0-based). Each text pixel must be the
// cell's foreground where its glyph is set and its background elsewhere; a
// blinking cell may show its background alone (all blinking cells in the same
// phase); the cursor's cell may show lines of its foreground at the bottom
// (line input draws the cursor there, which the dump does not tell).
export function screenDifferences(canvas, dump, font, {which = () => true} = {}) {
  const problems = [];
  if (!canvas) return ["nothing is drawn yet"];
  if (canvas.columns !== dump.width) return [`${canvas.columns} columns, not ${dump.width}`];
  // No screen of the run sets another border colour than black.
  if (canvas.border !== null && canvas.border !== 0)
    problems.push(`the border is not all black (${canvas.border})`);
  const phases = new Set();
  for (let row = 0; row < ROWS; row++) {
    for (let column = 0; column < dump.width; column++) {
      if (!which(row, column)) continue;
      const {character, attribute} = dump.cells[row * dump.width + column];
      const colours = canvas.cells[row * dump.width + column];
      const ink = attribute & 15, paper = (attribute >> 4) & 7, blinks = (attribute & 0x80) !== 0;
      const where = `row ${row + 1} column ${column + 1} ` +
          `(${String.fromCodePoint(character)}, ${attribute.toString(16)})`;
      const wrong = [...colours].filter((c) => c !== ink && c !== paper);
      if (wrong.length) {
        problems.push(
            `${where}: colours ${[...new Set(wrong)].join(",")} besides ${ink} on ${paper}`);
        continue;
      }
      if (OWN_GLYPHS.has(character)) {
        if (!colours.includes(ink) && !blinks && ink !== paper)
          problems.push(`${where}: no ink at all`);
        continue;
      }
      const glyph = font.glyphOf.get(character);
      if (!glyph) {
        problems.push(`${where}: the font has no such character`);
        continue;
      }
      const isCursor = row === dump.cursorRow - 1 && column === dump.cursorColumn - 1;
      let shown = true, hidden = ink !== paper;
      let cursorLines = true;  // from the bottom up, lines all ink so far
      for (let y = 7; y >= 0; y--) {
        let lineShown = true, lineHidden = true, lineInk = true;
        for (let x = 0; x < 8; x++) {
          const c = colours[y * 8 + x];
          const set = (glyph[y] & (0x80 >> x)) !== 0;
          if (c !== (set ? ink : paper)) lineShown = false;
          if (c !== paper) lineHidden = false;
          if (c !== ink) lineInk = false;
        }
        cursorLines = cursorLines && lineInk && y >= 4;
        const asCursor = isCursor && cursorLines;
        shown = shown && (lineShown || asCursor);
        hidden = hidden && (lineHidden || asCursor);
      }
      if (blinks && !shown && !hidden)
        problems.push(`${where}: neither phase of the blinking glyph`);
      else if (!blinks && !shown)
        problems.push(`${where}: not the glyph`);
      if (blinks && shown !== hidden) phases.add(shown ? "shown" : "hidden");
    }
  }
  if (phases.size > 1) problems.push("the blinking cells are not in one phase");
  return problems;
}
