// The web page's benchmark, run by hand (not by CTest):
//
//   node bench/web_page_bench.mjs
//
// in headless Chromium, the page served by scripts/serve-web.mjs from
// build-web/site/ (in $VORPAX_WEB_DIR): the time from navigation to the first frame
// drawn (window.vorpax.firstFrameAt) over 10 loads, each in a fresh browser;
// the CPU time all of the browser's processes use in 20 s waiting at a prompt
// (the banner's "Press space bar", the question with its blinking cursor) and
// in 20 s of play (a key every 250 ms, the canvas not read meanwhile); the
// sizes of the program's files. Prints a table.
import {execFileSync} from "node:child_process";
import {readdirSync, readFileSync, statSync} from "node:fs";
import {join} from "node:path";
import {gzipSync} from "node:zlib";

import {Browser} from "../tests/web/browser.mjs";
import {KEYS, typeText} from "../tests/web/keys.mjs";
import {startServer, webDir} from "../tests/web/page_server.mjs";
import {parseFont, readCanvas, textOf} from "../tests/web/screen.mjs";

const LOADS = 10;
const WINDOW_MS = 20000;
const dir = webDir();
const font = parseFont(readFileSync(join(dir, "font.psf.gz")));
const ticksPerSecond = Number(execFileSync("getconf", ["CLK_TCK"], {encoding: "utf8"}));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Notes the page's keydowns and the frames its worker sends, on the page's clock.
const NOTE_FRAMES = `window.noted = [];
  addEventListener("keydown", () => noted.push(["key", performance.now()]));
  window.Worker = class extends window.Worker {
    constructor(...args) {
      super(...args);
      this.addEventListener("message", (e) => {
        if (e.data.type === "frame") noted.push(["frame", performance.now()]);
      });
    }
  };`;

// utime + stime, in seconds, of the process and all its descendants.
function treeCpuSeconds(root) {
  const parents = new Map();
  const times = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");  // from field 3 (state) on
      parents.set(Number(entry), Number(fields[1]));
      times.set(Number(entry), Number(fields[11]) + Number(fields[12]));
    } catch {
      // the process has gone
    }
  }
  let total = 0;
  for (const pid of times.keys()) {
    for (let p = pid; p > 1; p = parents.get(p) ?? 0) {
      if (p === root) {
        total += times.get(pid);
        break;
      }
    }
  }
  return total / ticksPerSecond;
}

// The browser's CPU use while `during` runs for WINDOW_MS, as a share of one core.
async function cpuShare(browser, during = () => sleep(WINDOW_MS)) {
  const before = treeCpuSeconds(browser.pid);
  const start = performance.now();
  await during();
  const seconds = (performance.now() - start) / 1000;
  return (treeCpuSeconds(browser.pid) - before) / seconds;
}

async function waitForText(browser, pattern, timeout = 20000) {
  const until = Date.now() + timeout;
  while (Date.now() < until) {
    const canvas = await readCanvas(browser);
    if (canvas && pattern.test(textOf(canvas, font).join("\n"))) return;
  }
  throw new Error(`the page never showed ${pattern}`);
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

const server = await startServer({dir});
const rows = [];
try {
  const firstFrames = [];
  const redraws = [];
  let canvasSize = "";
  for (let i = 0; i < LOADS; i++) {
    const browser = await Browser.launch();
    try {
      await browser.send("Page.addScriptToEvaluateOnNewDocument", {source: NOTE_FRAMES});
      await browser.goto(server.url);
      await browser.waitFor("window.vorpax.firstFrameAt !== null");
      firstFrames.push(await browser.evaluate("window.vorpax.firstFrameAt"));
      await waitForText(browser, /PRESS ANY KEY/);
      await browser.press(KEYS.Space);
      await waitForText(browser, /Press space bar/);
      const noted = await browser.evaluate("window.noted");
      const key = noted.find(([what]) => what === "key")[1];
      redraws.push(noted.find(([what, at]) => what === "frame" && at > key)[1] - key);
      canvasSize = await browser.evaluate(
          "`${document.getElementById('screen').width} x ${document.getElementById('screen').height}`");
    } finally {
      await browser.close();
    }
  }
  rows.push(
      [`first frame, median of ${LOADS} fresh loads`, `${median(firstFrames).toFixed(0)} ms`]);
  rows.push([`first frame, slowest of ${LOADS}`, `${Math.max(...firstFrames).toFixed(0)} ms`]);
  rows.push([
    `key at the credits to the banner, median`,
    `${median(redraws).toFixed(0)} ms (canvas ${canvasSize})`
  ]);
  rows.push([`key at the credits to the banner, slowest`, `${Math.max(...redraws).toFixed(0)} ms`]);

  const browser = await Browser.launch();
  try {
    await browser.goto(server.url);
    await waitForText(browser, /PRESS ANY KEY/);
    await browser.press(KEYS.Space);
    await waitForText(browser, /Press space bar/);
    rows.push([
      "CPU, 20 s at the banner's prompt",
      `${(100 * await cpuShare(browser)).toFixed(1)} % of a core`
    ]);
    await browser.press(KEYS.Space);
    await waitForText(browser, /INSTRUCTIONS\?/);
    rows.push([
      "CPU, 20 s at the question (cursor blinks)",
      `${(100 * await cpuShare(browser)).toFixed(1)} % of a core`
    ]);
    await typeText(browser, "n");
    await browser.press(KEYS.Enter);
    await waitForText(browser, /NAME PLEASE/);
    await typeText(browser, "BENCH");
    await browser.press(KEYS.Enter);
    await waitForText(browser, /LAST SCORE/);
    await typeText(browser, "1");
    await browser.press(KEYS.Enter);
    await waitForText(browser, /FUEL:/);
    const pattern = [
      KEYS.ArrowUp, KEYS.F1, KEYS.ArrowDown, KEYS.F1, KEYS.Numpad8, KEYS.F1, KEYS.Numpad2, KEYS.F1
    ];
    const frames = await browser.evaluate("window.vorpax.frames");
    const play = await cpuShare(browser, async () => {
      for (let i = 0; i < WINDOW_MS / 250; i++) {
        await browser.press(pattern[i % pattern.length]);
        await sleep(250);
      }
    });
    const drawn = (await browser.evaluate("window.vorpax.frames")) - frames;
    rows.push(["CPU, 20 s of play (a key every 250 ms)", `${(100 * play).toFixed(1)} % of a core`]);
    rows.push([
      "frames drawn in those 20 s", `${drawn} (${(drawn / (WINDOW_MS / 1000)).toFixed(1)} a second)`
    ]);
  } finally {
    await browser.close();
  }
} finally {
  await server.stop();
}

for (const file of ["vorpax.wasm", "vorpax.js"]) {
  const bytes = readFileSync(join(dir, file));
  rows.push([
    `${file}`,
    `${statSync(join(dir, file)).size} bytes (${gzipSync(bytes, {level: 9}).length} gzipped)`
  ]);
}

const width = Math.max(...rows.map(([what]) => what.length));
console.log(`vorpax web page, ${dir}`);
for (const [what, value] of rows) console.log(`  ${what.padEnd(width)}  ${value}`);
