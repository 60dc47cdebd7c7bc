// A short game for the page's tests, in any browser that can evaluate an
// expression in the page and press a key (`browser.evaluate`, `.press`,
// `.keyDown`, `.keyUp`): the opening screens without the instructions, each
// checked cell by cell against the headless driver's, then the playfield,
// where the fighter goes up and down and fires, as a player sees it.
import {readFileSync} from "node:fs";
import {join} from "node:path";

import {runHeadless} from "./headless.mjs";
import {KEYS, typeText} from "./keys.mjs";
import {buildDir, webDir} from "./page_server.mjs";
import {parseFont, readCanvas, screenDifferences, textOf} from "./screen.mjs";

const NAME = "EVE";
const SEED = "3";

let font = null;
export function pageFont() {
  font ??= parseFont(readFileSync(join(webDir(), "font.psf.gz")));
  return font;
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// The headless driver's screens of the opening, up to the question of the
// last score.
function openingScreens() {
  const script = [
    "screen credits", "key Space", "screen banner", "key Space", "screen question", "type n",
    "key Enter", "screen name", `type ${NAME}`, "screen named", "key Enter", "screen seed", ""
  ].join("\n");
  return runHeadless(buildDir(), script, ["credits", "banner", "question", "name", "named", "seed"])
      .dumps;
}

// Reads the page's picture until `done(canvas)` holds; fails with what it
// showed last after `timeout` ms.
async function waitForCanvas(browser, what, done, {timeout = 20000} = {}) {
  const until = Date.now() + timeout;
  let canvas = null;
  for (;;) {
    canvas = await readCanvas(browser);
    if (canvas && done(canvas)) return canvas;
    if (Date.now() > until) break;
    await sleep(20);
  }
  const shown = canvas ? textOf(canvas, pageFont()).join("\n") : "(nothing drawn)";
  throw new Error(`${what} never showed; the page showed:\n${shown}`);
}

function waitForScreen(browser, dump, what) {
  return waitForCanvas(
      browser, what, (canvas) => screenDifferences(canvas, dump, pageFont()).length === 0);
}

// The playfield as a player reads it: the fighter's row (0-based) and
// whether the laser is out beside it; null when the playfield is not shown.
function fieldOf(canvas) {
  if (canvas.columns !== 40) return null;
  const rows = textOf(canvas, pageFont());
  if (!rows[1].includes("FUEL:")) return null;
  const fighter = rows.findIndex((row) => row[1] === "←");
  if (fighter < 0) return null;
  return {fighter, laser: rows[fighter].slice(2, 24).includes("-")};
}

// Plays the opening and a few moves of a game; returns the rows the
// fighter was seen at and whether a shot was seen.
export async function playShortGame(browser) {
  const screens = openingScreens();
  await waitForScreen(browser, screens.credits, "the credits");
  await browser.press(KEYS.Space);
  await waitForScreen(browser, screens.banner, "the banner");
  await browser.press(KEYS.Space);
  await waitForScreen(browser, screens.question, "the question");
  await typeText(browser, "n");
  await browser.press(KEYS.Enter);
  await waitForScreen(browser, screens.name, "the name prompt");
  await typeText(browser, NAME);
  await waitForScreen(browser, screens.named, "the name typed");
  await browser.press(KEYS.Enter);
  await waitForScreen(browser, screens.seed, "the last score prompt");
  await typeText(browser, SEED);
  await browser.press(KEYS.Enter);

  const rows = [];
  let field = fieldOf(await waitForCanvas(browser, "the playfield", fieldOf));
  rows.push(field.fighter);
  for (const key of [KEYS.ArrowUp, KEYS.ArrowUp, KEYS.ArrowDown]) {
    const from = field.fighter;
    await browser.press(key);
    const to = from + (key === KEYS.ArrowUp ? -1 : 1);
    field = fieldOf(await waitForCanvas(
        browser, `the fighter moved from row ${from + 1} to ${to + 1} by ${key.code}`,
        (canvas) => fieldOf(canvas)?.fighter === to));
    rows.push(field.fighter);
  }
  // The laser's dash is out for a moment only: fired again until it is seen.
  const until = Date.now() + 20000;
  for (;;) {
    await browser.press(KEYS.F1);
    try {
      await waitForCanvas(
          browser, "the laser fired", (canvas) => fieldOf(canvas)?.laser === true, {timeout: 1500});
      break;
    } catch (error) {
      if (Date.now() > until) throw error;
    }
  }
  return {rows};
}
