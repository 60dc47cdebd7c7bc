// A player for the page's tests that looks at the canvas as a player looks
// at the screen: it steers the fighter (←, column 2) one row a press to the
// drone (■) it can shoot soonest, and fires with F1 once the drone is within
// the laser's reach (columns 3 to 24). A drone that stands still is a ghost
// (its glyph stays where the game left it) and is left alone, and so is a row
// the laser just missed on. It presses the next key only once the last one
// has had its effect, and notes every move it saw.
import {KEYS} from "./keys.mjs";
import {readCanvas, readCell, textOf} from "./screen.mjs";

const FIGHTER = "←";
const DRONE = "■";
const TOP = 6;  // the fighter's rows, 1-based
const BOTTOM = 21;
const LASER_FIRST = 3;  // the laser's columns, 1-based
const LASER_LAST = 24;

// What a player sees of the playfield; null when it is not shown.
function playfieldOf(canvas, font) {
  if (!canvas || canvas.columns !== 40) return null;
  const at = (row, column) => readCell(canvas.cells[(row - 1) * 40 + (column - 1)], font).character;
  if (at(1, 1) === " " || at(2, 3) !== "F") return null;  // the frame's corner, "FUEL:"
  let fighter = null;
  const drones = [];
  const dashes = [];  // where "-" and "*" stand: the laser, or what an interrupted one left
  for (let row = 5; row <= 22; row++) {
    if (at(row, 2) === FIGHTER) fighter = row;
    for (let column = 3; column <= 37; column++) {
      const c = at(row, column);
      if (c === DRONE) drones.push({row, column});
      if (c === "-" || c === "*") dashes.push(`${row},${column}`);
    }
  }
  let readout = "";
  for (let column = 1; column <= 40; column++) readout += at(2, column);
  return {fighter, drones, dashes: dashes.join(" "), readout};
}

// A drone glyph that has not moved for this long is a ghost's.
const GHOST_MS = 1500;

// Which drone glyphs move: each cell's drone is dated from when it was first
// seen there.
function ghostWatch() {
  let since = new Map();
  return (field, now) => {
    const next = new Map();
    for (const d of field.drones) {
      const key = `${d.row},${d.column}`;
      next.set(key, since.get(key) ?? now);
      d.ghost = now - next.get(key) > GHOST_MS;
    }
    since = next;
  };
}

// The drone to go for: the one the fighter can shoot soonest, counted in the
// drones' steps (each press moves them a column too): the rows to go, or the
// columns until it comes within the laser's reach if that is longer; of
// two as soon, the one nearer to escaping. Drones it cannot reach before they
// escape are left.
function targetOf(field, missedRows) {
  const distance = (d) => Math.abs(d.row - field.fighter);
  const cost = (d) => Math.max(distance(d), d.column - LASER_LAST);
  const reachable = field.drones.filter(
      (d) => !d.ghost && d.row >= TOP && d.row <= BOTTOM && !missedRows.has(d.row) &&
          distance(d) + 1 <= d.column - LASER_FIRST);
  reachable.sort((a, b) => cost(a) - cost(b) || a.column - b.column);
  return reachable[0] || null;
}

// The playfield from this reading and the one before: the game erases a
// drone before it draws it a column on, and the laser's dash moves, so a
// single frame may lack either.
function steadyField(a, b) {
  if (!a || !b) return b;
  const drones = [...b.drones];
  for (const d of a.drones) {
    if (!drones.some((o) => o.row === d.row && Math.abs(o.column - d.column) <= 1)) drones.push(d);
  }
  return {fighter: b.fighter ?? a.fighter, drones, dashes: b.dashes, readout: b.readout};
}

// Reads the playfield: null when it is not shown, {over: true} once the game
// has ended.
async function look(browser, font, over) {
  const canvas = await readCanvas(browser);
  if (await over(canvas)) return {over: true};
  return playfieldOf(canvas, font);
}

// Plays until `over(canvas)` says the game has ended. `moves` lists each
// press of an arrow and the rows the fighter was seen at before and after it.
// `press(action)`, when given, presses "up", "down" or "fire" (the page's
// touch controls, for instance) in place of the keyboard's keys.
export async function playGame(browser, font, {over, timeout = 150000, press = null} = {}) {
  const until = Date.now() + timeout;
  let seenAt = Date.now();  // when the playfield was last to be seen
  const moves = [];
  const presses = {up: 0, down: 0, fire: 0, hits: 0};
  let keypad = false;  // the arrows alternate with the keypad's 8 and 2
  const watch = ghostWatch();
  const missedRows = new Map();  // row -> until when it is left alone
  let last = null;
  for (;;) {
    if (Date.now() > until) throw new Error("the game did not end in time");
    const seen = await look(browser, font, over);
    if (seen && seen.over) break;
    const field = steadyField(last, seen);
    last = seen;
    if (field)
      seenAt = Date.now();
    else if (Date.now() - seenAt > 10000) {
      const shown = textOf(await readCanvas(browser), font).join("\n");
      throw new Error(`the playfield has not been seen for 10 s:\n${shown}`);
    }
    if (!field) continue;
    watch(field, Date.now());
    if (field.fighter === null) continue;
    for (const [row, end] of missedRows)
      if (end < Date.now()) missedRows.delete(row);
    const target = targetOf(field, missedRows);
    if (!target) continue;
    if (target.row === field.fighter) {
      if (target.column > LASER_LAST) continue;
      await (press ? press("fire") : browser.press(KEYS.F1));
      presses.fire++;
      const hit = await waitForSweep(browser, font, over, field);
      if (hit)
        presses.hits++;
      else
        missedRows.set(target.row, Date.now() + 5000);
      last = null;
      continue;
    }
    const up = target.row < field.fighter;
    const key =
        up ? (keypad ? KEYS.Numpad8 : KEYS.ArrowUp) : (keypad ? KEYS.Numpad2 : KEYS.ArrowDown);
    keypad = !keypad;
    await (press ? press(up ? "up" : "down") : browser.press(key));
    up ? presses.up++ : presses.down++;
    const after = await waitForChange(
        browser, font, over, (f) => f.fighter !== null && f.fighter !== field.fighter);
    moves.push({key: key.code, up, from: field.fighter, to: after ? after.fighter : null});
    last = null;
  }
  return {moves, presses};
}

// The score the read-out shows, or null.
function scoreOf(field) {
  const found = field && field.readout.match(/SCORE: *(-?\d+)/);
  return found ? Number(found[1]) : null;
}

// The fuel the read-out shows, or null: the second half of each pass of the
// game cycle prints it, one less or more each time.
function fuelOf(field) {
  const found = field && field.readout.match(/FUEL: *(\d+)/);
  return found ? Number(found[1]) : null;
}

// Waits until the game goes on after the shot: the laser's dash has come to
// the fighter's row and gone (a key pressed meanwhile would cut the shot
// short; a press before the traps are armed again waits for them), and then
// the fuel read-out has changed. True when the score tells of a hit (100 for
// it, less 150 for each drone that escaped meanwhile).
async function waitForSweep(browser, font, over, before) {
  const row = `${before.fighter},`;
  const dashed = (field) => field.dashes.split(" ").some((d) => d.startsWith(row));
  let until = Date.now() + 1500;
  let last = null, shot = null;
  while (Date.now() < until) {
    const now = await look(browser, font, over);
    if (now && now.over) return true;
    if (!now) continue;
    last = now;
    if (shot === null && dashed(now)) {
      shot = now;
      until = Date.now() + 2500;
    }
    if (shot !== null && !dashed(now) && fuelOf(now) !== fuelOf(shot)) break;
  }
  const gained = scoreOf(last) - scoreOf(before);
  return last !== null && (gained > 0 || gained % 150 !== 0);
}

// Reads the canvas until the playfield satisfies `changed` (returns it) or the
// game is over or two seconds have passed (returns null).
async function waitForChange(browser, font, over, changed) {
  const until = Date.now() + 2000;
  while (Date.now() < until) {
    const canvas = await readCanvas(browser);
    if (await over(canvas)) return null;
    const field = playfieldOf(canvas, font);
    if (field && changed(field)) return field;
  }
  return null;
}
