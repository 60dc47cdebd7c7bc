// What the page's tests of its own controls share (touch_test.mjs,
// controls_test.mjs): the page in a browser of the test's own, in phone
// emulation or not, touches and taps on it, its canvas waited for, its
// recording read, and the browser's CPU time.
import assert from "node:assert/strict";
import {readdirSync, readFileSync} from "node:fs";
import {join} from "node:path";

import {Browser} from "./browser.mjs";
import {startServer, webDir} from "./page_server.mjs";
import {parseFont, readCanvas, screenDifferences, textOf} from "./screen.mjs";

let font = null;
export function pageFont() {
  font ??= parseFont(readFileSync(join(webDir(), "font.psf.gz")));
  return font;
}

// The page on a server and in a browser of the test's own, both stopped when
// the test ends. With `width` and `height`: in the emulation of a phone of
// that many CSS pixels (pixel ratio 3) with a touch screen. `beforeLoad` is a
// script run in the page before its own.
export async function openPhone(t, {width = null, height = null, beforeLoad = null} = {}) {
  const server = await startServer();
  let browser = null;
  t.after(async () => {
    try {
      if (browser) await browser.close();
    } finally {
      await server.stop();
    }
  });
  browser = await Browser.launch();
  if (width) {
    await browser.send(
        "Emulation.setDeviceMetricsOverride", {width, height, deviceScaleFactor: 3, mobile: true});
    await browser.send("Emulation.setTouchEmulationEnabled", {enabled: true, maxTouchPoints: 5});
  }
  if (beforeLoad) await browser.send("Page.addScriptToEvaluateOnNewDocument", {source: beforeLoad});
  await browser.goto(server.url);
  return browser;
}

// A change of the fingers on the screen: for touchStart and touchMove the
// fingers down, for touchEnd those that leave ([] for all), each {x, y, id}
// in CSS pixels.
export async function touch(browser, type, touchPoints) {
  await browser.send("Input.dispatchTouchEvent", {type, touchPoints});
}

export async function centreOf(browser, selector) {
  return browser.evaluate(`(() => {
    const box = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return {x: box.x + box.width / 2, y: box.y + box.height / 2};
  })()`);
}

export const shown = (selector) =>
    `document.querySelector(${JSON.stringify(selector)})?.checkVisibility()`;

// A tap of one finger on the middle of what the selector finds, once shown.
export async function tap(browser, selector) {
  await browser.waitFor(shown(selector), {timeout: 10000, what: `${selector} shown`});
  const where = await centreOf(browser, selector);
  await touch(browser, "touchStart", [{...where, id: 9}]);
  await touch(browser, "touchEnd", []);
}

// Whether the cell (0-based) lies wholly inside the canvas: where the 80
// columns are wider than a phone's picture, the cells on either side are cut
// off (how the picture fills the canvas is no concern of these tests).
function insideCanvas(canvas, row, column) {
  if (!canvas) return true;
  const {left, top, scale, areaHeight} = canvas.layout;
  const x = left + column * 8 * scale;
  const y = top + Math.floor((row * 8 * areaHeight) / 200);
  return x >= 0 && x + 8 * scale <= canvas.width && y >= 0 &&
      top + Math.floor(((row + 1) * 8 * areaHeight) / 200) <= canvas.height;
}

// Reads the canvas until the cells `which` picks (of those inside it) show
// the dump's screen.
export async function waitForScreen(
    browser, dump, what, {which = () => true, timeout = 20000} = {}) {
  const until = Date.now() + timeout;
  let canvas, problems;
  do {
    canvas = await readCanvas(browser);
    const picked = (row, column) => which(row, column) && insideCanvas(canvas, row, column);
    problems = screenDifferences(canvas, dump, pageFont(), {which: picked});
    if (problems.length === 0) return canvas;
  } while (Date.now() < until);
  const text = canvas ? textOf(canvas, pageFont()).join("\n") : "(nothing drawn)";
  assert.fail(
      `${what}: the canvas is not the headless driver's screen:\n` +
      `${problems.slice(0, 12).join("\n")}\nThe canvas:\n${text}\n` +
      `The dump:\n${dump.rows.join("\n")}`);
}

// Reads the canvas until its row (0-based) matches; returns the row's text.
export async function waitForRow(browser, row, pattern, {timeout = 10000} = {}) {
  const until = Date.now() + timeout;
  let text = "";
  do {
    const canvas = await readCanvas(browser);
    text = canvas ? textOf(canvas, pageFont())[row].trimEnd() : "";
    if (pattern.test(text)) return text;
  } while (Date.now() < until);
  assert.fail(`row ${row + 1} never showed ${pattern}: ${text}`);
}

// Reads the canvas until its text matches.
export async function waitForText(browser, pattern, {timeout = 20000} = {}) {
  const until = Date.now() + timeout;
  let rows = [];
  do {
    const canvas = await readCanvas(browser);
    rows = canvas ? textOf(canvas, pageFont()) : [];
    if (pattern.test(rows.join("\n"))) return;
  } while (Date.now() < until);
  assert.fail(`the canvas never showed ${pattern}:\n${rows.join("\n")}`);
}

// The first row (0-based) of the dump whose text matches.
export function rowOf(dump, pattern) {
  const row = dump.rows.findIndex((text) => pattern.test(text));
  assert.ok(row >= 0, `no row of the dump matches ${pattern}`);
  return row;
}

// The closing screen's cells that do not depend on the score: all but the
// score in the table's row of the player and on the "YOUR SCORE" row.
export function withoutScores(dump, name) {
  const tableRow = rowOf(dump, new RegExp(`^${name} `));
  const scoreRow = rowOf(dump, /YOUR SCORE/);
  const scoreColumn = dump.rows[scoreRow].indexOf("WAS") + 3;
  return (row, column) => !(row === tableRow && column >= name.length) &&
      !(row === scoreRow && column >= scoreColumn);
}

// The key lines of the page's recording so far, without their times.
export async function recordedKeys(browser) {
  const recording = await browser.evaluate("window.vorpax.recording");
  return recording.split("\n").slice(1, -1).map((line) => line.replace(/^@\d+t /, ""));
}

// The CPU time (user and system, in seconds) of the process `pid` and all
// its descendants, from /proc.
export function browserCpuSeconds(pid) {
  const parentOf = new Map();
  const timeOf = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, "utf8");
    } catch {
      continue;  // gone meanwhile
    }
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    parentOf.set(Number(entry), Number(fields[1]));
    timeOf.set(Number(entry), Number(fields[11]) + Number(fields[12]));
  }
  const descends = (p) => {
    for (let at = p; at > 1; at = parentOf.get(at) ?? 0)
      if (at === pid) return true;
    return false;
  };
  let ticks = 0;
  for (const [p, time] of timeOf)
    if (descends(p)) ticks += time;
  return ticks / 100;  // USER_HZ
}
