// The web page in headless Chromium, typed into as a player types (the
// DevTools protocol's key events), its canvas read back and compared cell by
// cell with the headless driver's screens for the same keys. Each test starts
// the page's server on a free port and a browser of its own, and stops both
// however it ends. Needs build-web/ ($VORPAX_WEB_DIR), build/vorpax-headless
// ($VORPAX_BUILD_DIR) and chromium; fails, saying so, without one of them.
//
//   node --test tests/web/page_test.mjs   (CTest: WebPage.InHeadlessChromium)
import assert from "node:assert/strict";
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {test} from "node:test";
import {deflateRawSync, inflateRawSync} from "node:zlib";

import {playGame} from "./autopilot.mjs";
import {Browser} from "./browser.mjs";
import {headlessPicture, runHeadless} from "./headless.mjs";
import {ALT, CTRL, KEYS, META, typeText} from "./keys.mjs";
import {buildDir, sourceDir, startServer, webDir} from "./page_server.mjs";
import {parseFont, readCanvas, screenDifferences, textOf} from "./screen.mjs";

const NAME = "ADA";
const SEED = "7";
const STORED = "vorpax/SKORAX.DAT";
const NOT_ISOLATED =
    "vorpax cannot start: this page is not cross-origin isolated (its server must " +
    "send Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp).";

let font = null;
function pageFont() {
  font ??= parseFont(readFileSync(join(webDir(), "font.psf.gz")));
  return font;
}

// Whether the picture has the canvas's own pixels (the browser does not scale it).
const PICTURE_FITS = `(() => {
  const canvas = document.getElementById("screen"), box = canvas.getBoundingClientRect();
  return canvas.width === Math.round(box.width * devicePixelRatio) &&
    canvas.height === Math.round(box.height * devicePixelRatio);
})()`;

// Counts the workers the page's scripts create, before any of them runs.
const COUNT_WORKERS = `window.workersCreated = 0;
  window.Worker = class extends window.Worker {
    constructor(...args) { super(...args); window.workersCreated++; }
  };`;

// The page on a server and in a browser of the test's own, both stopped when
// the test ends, whatever way it ends.
// `host` opens it by that name (resolved to this machine) rather than by the
// address: a name other than localhost is no secure context over plain HTTP.
// `beforeLoad` is a script run in the page before its own; `fragment` ends
// the address the page is opened at.
async function openPage(t, {isolation = true, host = null, beforeLoad = null, fragment = ""} = {}) {
  const server = await startServer({isolation});
  let browser = null;
  t.after(async () => {
    try {
      if (browser) await browser.close();
    } finally {
      await server.stop();
    }
  });
  const extraArgs = host ? [`--host-resolver-rules=MAP ${host} 127.0.0.1`] : [];
  browser = await Browser.launch({extraArgs});
  await browser.watchWorkers();
  await browser.send("Page.addScriptToEvaluateOnNewDocument", {source: COUNT_WORKERS});
  if (beforeLoad) await browser.send("Page.addScriptToEvaluateOnNewDocument", {source: beforeLoad});
  await browser.goto((host ? server.url.replace("127.0.0.1", host) : server.url) + fragment);
  return {browser, url: server.url};
}

// Reads the canvas until the cells `which` picks show the dump's screen;
// fails with what differs after the timeout.
async function waitForScreen(browser, dump, what, {which, timeout = 20000} = {}) {
  const until = Date.now() + timeout;
  let canvas, problems;
  do {
    canvas = await readCanvas(browser);
    problems = screenDifferences(canvas, dump, pageFont(), {which});
    if (problems.length === 0) return canvas;
  } while (Date.now() < until);
  const shown = canvas ? textOf(canvas, pageFont()).join("\n") : "(nothing drawn)";
  assert.fail(
      `${what}: the canvas is not the headless driver's screen:\n` +
      `${problems.slice(0, 12).join("\n")}\nThe canvas:\n${shown}\n` +
      `The dump:\n${dump.rows.join("\n")}`);
}

// Reads the canvas until its text matches; returns the rows.
async function waitForText(browser, pattern, {timeout = 20000} = {}) {
  const until = Date.now() + timeout;
  let rows = [];
  do {
    const canvas = await readCanvas(browser);
    rows = canvas ? textOf(canvas, pageFont()) : [];
    if (pattern.test(rows.join("\n"))) return rows;
  } while (Date.now() < until);
  assert.fail(`the canvas never showed ${pattern}:\n${rows.join("\n")}`);
}

// The first row (0-based) of the dump whose text matches.
function rowOf(dump, pattern) {
  const row = dump.rows.findIndex((text) => pattern.test(text));
  assert.ok(row >= 0, `no row of the dump matches ${pattern}`);
  return row;
}

// A replay link's recording, read back as the page wrote it: the page's
// address, then #replay= and the recording deflated (raw) in base64url.
function recordingOfLink(link, url) {
  const prefix = `${url}#replay=`;
  assert.ok(link.startsWith(prefix), `${link} is not the page's address with a recording`);
  const data = link.slice(prefix.length);
  assert.match(data, /^[A-Za-z0-9_-]+$/, "the link's data is no base64url");
  return inflateRawSync(Buffer.from(data, "base64url")).toString("utf8");
}

// The replay link the page offers once it holds the whole recording so far
// (the page makes it anew after each key).
async function offeredLink(browser) {
  await browser.waitFor(
      "!document.getElementById('recording').hidden && !document.getElementById('share').hidden",
      {what: "the recording offered"});
  const until = Date.now() + 10000;
  for (;;) {
    const {link, recording} = await browser.evaluate(
        "({link: window.vorpax.replayLink, recording: window.vorpax.recording})");
    if (link && recordingOfLink(link, new URL(link).origin + "/") === recording) return link;
    if (Date.now() > until) assert.fail(`the offered link is not the recording's: ${link}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The headless driver's screens for the keys the whole-run test types, up to
// the game.
function openingScreens() {
  const run = runHeadless(
      buildDir(),
      [
        "screen credits", "key Space",     "screen banner", "key Space",         "screen question",
        "type y",         "key Enter",     "screen page",   "key Space",         "screen name",
        "type ADX",       "key Backspace", "type A",        "screen named",      "key Enter",
        "screen seed",    `type ${SEED}`,  "key Enter",     "+1000 screen play", "",
      ].join("\n"),
      ["credits", "banner", "question", "page", "name", "named", "seed", "play"]);
  return run.dumps;
}

// The ranking game of the headless tests (tests/e2e/scripts), played under
// the test's name: its closing screen, the end of the run after "N", and
// the score file it writes.
function rankingGame() {
  const script = readFileSync(join(sourceDir, "tests/e2e/scripts/ranking_game.txt"), "utf8");
  assert.match(script, /^type ACE$/m);
  const run = runHeadless(
      buildDir(),
      script.replace(/^type ACE$/m, `type ${NAME}`) +
          "screen closing\ntype N\nkey Enter\nscreen ended\n",
      ["closing", "ended"]);
  assert.ok(run.scoreFile, "the headless ranking game wrote no SKORAX.DAT");
  const score = Number(
      run.dumps.closing.rows[rowOf(run.dumps.closing, /YOUR SCORE/)].match(/WAS *(-?\d+)/)[1]);
  return {...run, score};
}

// The closing screen's cells that do not depend on the score: all but the
// score in the table's row of the player and on the "YOUR SCORE" row.
function withoutScores(dump) {
  const tableRow = rowOf(dump, new RegExp(`^${NAME} `));
  const scoreRow = rowOf(dump, /YOUR SCORE/);
  const scoreColumn = dump.rows[scoreRow].indexOf("WAS") + 3;
  return (row, column) => !(row === tableRow && column >= NAME.length) &&
      !(row === scoreRow && column >= scoreColumn);
}

test(
    "a whole run typed as a player types it shows the headless driver's screens and " +
        "leaves its score file",
    {timeout: 400000}, async (t) => {
      const opening = openingScreens();
      const ranking = rankingGame();
      const {browser, url} = await openPage(t);
      let score = null;
      // What the page showed at the closing screen and at the end of the run,
      // and the replay link it offered after the game.
      let closingCanvas = null, finalCanvas = null, linkAfterGame = null;
      // The headless driver's screens for the page's recording (once replayed).
      let replayed = null;

      await t.test("the screens, the game and the end of the run", async (t) => {
        await browser.waitFor("window.vorpax.state === 'running'");
        const first = await waitForScreen(browser, opening.credits, "the credits");
        assert.equal(first.columns, 80);
        assert.equal(
            await browser.evaluate(PICTURE_FITS), true, "the picture is not at the canvas's size");
        await browser.press(KEYS.Space);
        await waitForScreen(browser, opening.banner, "the banner");
        await browser.press(KEYS.Space);
        await waitForScreen(browser, opening.question, "the question");
        await typeText(browser, "y");
        await browser.press(KEYS.Enter);
        await waitForScreen(browser, opening.page, "the instructions page");
        await browser.press(KEYS.Space);
        await waitForScreen(browser, opening.name, "the name prompt");
        await typeText(browser, "ADX");
        await browser.press(KEYS.Backspace);
        await typeText(browser, "A");
        await waitForScreen(browser, opening.named, "the name, corrected");
        await browser.press(KEYS.Enter);
        await waitForScreen(browser, opening.seed, "the last score prompt");
        // The audio rests (suspended) through the questions' silence, and the
        // game's tones wake it: the page notes each state the audio passes through.
        await browser.waitFor(
            "window.vorpax.audio === 'suspended'",
            {timeout: 5000, what: "the audio resting after a second of silence"});
        await browser.evaluate(`window.audioStates = [];
      setInterval(() => { const s = window.vorpax.audio;
        if (window.audioStates.at(-1) !== s) window.audioStates.push(s); }, 20); 0`);
        await typeText(browser, SEED);
        await browser.press(KEYS.Enter);

        // The playfield: its frame, the read-outs' labels and the lives (3 until
        // a drone hits the fighter) where the headless game has them; the drones
        // and the other numbers are the game's own by now.
        const play = opening.play;
        const readouts = play.rows[1].replace(/FUEL:|SCORE:/g, (label) => "#".repeat(label.length));
        const lives = play.rows[1].match(/^(║ FUEL: +\d+ +)3 +SCORE:/);
        assert.ok(lives, `no read-outs in the headless game: ${play.rows[1]}`);
        const still = (row, column) => /[╔═╗║╚╝╠╣]/.test(play.rows[row][column]) ||
            (row === 1 && (readouts[column] === "#" || column === lives[1].length));
        await waitForScreen(browser, play, "the playfield's frame and read-outs", {which: still});

        const over = (canvas) =>
            canvas !== null && textOf(canvas, pageFont())[21].startsWith("PLAY AGAIN");
        const {moves, presses} = await playGame(browser, pageFont(), {over});
        const seen = moves.filter((m) => m.to !== null);
        for (const move of seen) {
          assert.equal(
              move.to, move.up ? move.from - 1 : move.from + 1,
              `${move.key} moved the fighter from row ${move.from} to ${move.to}`);
        }
        for (const code of ["ArrowUp", "ArrowDown", "Numpad8", "Numpad2"]) {
          assert.ok(
              seen.filter((m) => m.key === code).length >= 3, `too few moves seen with ${code}`);
        }
        assert.ok(presses.fire >= 3, `only ${presses.fire} shots`);
        const audioStates = await browser.evaluate("window.audioStates");
        assert.ok(
            audioStates.indexOf("running", audioStates.indexOf("suspended")) > 0,
            `the game's tones did not wake the audio: ${audioStates.join(", ")}`);

        const closing = await waitForScreen(
            browser, ranking.dumps.closing, "the closing screen",
            {which: withoutScores(ranking.dumps.closing)});
        closingCanvas = closing;
        linkAfterGame = await offeredLink(browser);
        const rows = textOf(closing, pageFont());
        const shownScore = rows.find((row) => row.startsWith("YOUR SCORE")).match(/WAS *(-?\d+)/);
        assert.ok(shownScore, `no score on the closing screen:\n${rows.join("\n")}`);
        score = Number(shownScore[1]);
        t.diagnostic(
            `the game: ${presses.up} up, ${presses.down} down, ${presses.fire} shots, ` +
            `${presses.hits} hits, score ${score}`);

        await typeText(browser, "N");
        await browser.press(KEYS.Enter);
        await waitForScreen(
            browser, ranking.dumps.ended, "the end of the run (no MENU.EXE)",
            {which: withoutScores(ranking.dumps.ended)});
        assert.equal(
            await browser.evaluate("window.vorpax.state"), "running",
            "the run ended before its pause's key");
        await browser.press(KEYS.Space);
        await browser.waitFor("window.vorpax.state === 'ended'");
        finalCanvas = await readCanvas(browser);
        assert.equal(await browser.evaluate("window.vorpax.exitCode"), 255);
        assert.equal(await browser.evaluate("document.getElementById('again').hidden"), false);
        assert.equal(
            await browser.evaluate("document.getElementById('message').textContent"),
            "vorpax has ended (exit code 255).");
        assert.equal(await browser.evaluate("window.workersCreated"), 1);
        assert.deepEqual(
            browser.workers.map((url) => new URL(url).pathname), ["/vorpax-worker.js"]);
        const errors = browser.console.filter((c) => c.type === "exception" || c.type === "error");
        assert.deepEqual(errors, []);

        // With the program ended the keys are the browser's again: Enter presses
        // the focused Start again, and the program starts anew.
        assert.equal(await browser.evaluate("document.activeElement.id"), "again");
        await browser.press(KEYS.Enter);
        await browser.waitFor(
            "window.vorpax.state === 'running' && window.vorpax.exitCode === null");
        await waitForScreen(browser, opening.credits, "the credits of the run started again");
      });

      await t.test(
          "the recording offered replays in vorpax-headless to the closing screen, the end " +
              "and the score file the page showed",
          async (t) => {
            assert.ok(finalCanvas, "the run did not reach its end");
            // Still offered in the run started again, which has played no game yet.
            const downloads = mkdtempSync(join(tmpdir(), "vorpax-downloads-"));
            t.after(() => rmSync(downloads, {recursive: true, force: true}));
            await browser.downloadTo(downloads);
            await browser.click("#recording");
            const name = await browser.downloaded();
            assert.match(name, /^vorpax-\d{4}-\d\d-\d\d-\d{6}\.rec$/);
            const recording = readFileSync(join(downloads, name), "utf8");
            const lines = recording.split("\n");
            assert.match(
                lines[0],
                /^# vorpax recording made by the vorpax web page on \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC; replay it with vorpax-headless --script FILE$/);
            assert.equal(lines.pop(), "", "the recording ends with a newline");
            for (const line of lines.slice(1)) assert.match(line, /^@\d+t (key \S+|type .)$/);

            // The closing screen is dumped where the game's "N" was taken at it.
            const answer = lines.findLastIndex((line) => / type N$/.test(line));
            assert.ok(answer > 0, "no N in the recording");
            const script = [
              ...lines.slice(0, answer), `${lines[answer].split(" ")[0]} screen closing`,
              ...lines.slice(answer)
            ];
            const run = runHeadless(buildDir(), `${script.join("\n")}\n`, ["closing"]);
            assert.equal(run.exitCode, 255, "the replay ends as the page's run did");
            assert.deepEqual(screenDifferences(closingCanvas, run.dumps.closing, pageFont()), []);
            assert.deepEqual(screenDifferences(finalCanvas, run.dumps.end, pageFont()), []);
            const stored =
                await browser.evaluate(`localStorage.getItem(${JSON.stringify(STORED)})`);
            assert.ok(run.scoreFile, "the replay wrote no SKORAX.DAT");
            assert.deepEqual(run.scoreFile, Buffer.from(stored, "base64"));
            replayed = run.dumps;

            // Its replay link, copied: the page's address with the recording in it.
            await browser.allowClipboard(new URL(url).origin);
            await browser.click("#share");
            await browser.waitFor(
                "document.getElementById('message').textContent.startsWith('The replay link is')");
            const link = await browser.evaluate("navigator.clipboard.readText()");
            assert.equal(
                await messageText(browser),
                `The replay link is copied (${link.length} characters).`);
            assert.equal(link, await browser.evaluate("document.getElementById('share').href"));
            assert.equal(recordingOfLink(link, url), recording);
            t.diagnostic(
                `the recording: ${lines.length} lines, ${Buffer.byteLength(recording)} bytes; ` +
                `its link: ${link.length} characters`);
            assert.ok(
                link.length < Buffer.byteLength(recording),
                `the link (${link.length} characters) is no shorter than the recording`);
          });

      await t.test(
          "the replay links open in a fresh page and play the game to the closing screen and " +
              "to the end, keeping no file",
          async (t) => {
            assert.ok(replayed, "the recording was not replayed headless");
            const fresh = await Browser.launch();
            t.after(() => fresh.close());
            // The link offered after the game, played four times as fast: its
            // recording is over at the closing screen, which stays.
            await fresh.goto(linkAfterGame);
            await fresh.waitFor(
                "window.vorpax.mode === 'replay' && window.vorpax.state === 'running'");
            await fresh.click("#speed-4");
            await fresh.waitFor("window.vorpax.replay?.speed === 4", {what: "the replay at 4x"});
            await fresh.waitFor("window.vorpax.state === 'ended'", {timeout: 120000});
            assert.equal(await messageText(fresh), "The replay is over.");
            await waitForScreen(
                fresh, replayed.closing, "the replay's closing screen", {timeout: 2000});

            // The whole run's link, eight times as fast (+ three times), to its end.
            await fresh.goto("about:blank");
            await fresh.goto(await browser.evaluate("document.getElementById('share').href"));
            await fresh.waitFor(
                "window.vorpax.mode === 'replay' && window.vorpax.state === 'running'");
            for (let i = 0; i < 3; i++) await fresh.press(KEYS.Plus);
            await fresh.waitFor("window.vorpax.replay?.speed === 8", {what: "the replay at 8x"});
            await fresh.waitFor("window.vorpax.state === 'ended'", {timeout: 120000});
            assert.equal(await fresh.evaluate("window.vorpax.exitCode"), 255);
            await waitForScreen(fresh, replayed.end, "the replay's end", {timeout: 2000});
            assert.equal(await fresh.evaluate("localStorage.length"), 0, "the replay kept a file");
            assert.equal(await fresh.evaluate("document.getElementById('download').hidden"), true);
          });

      await t.test(
          "SKORAX.DAT: the headless driver's bytes for the name and score, kept after a reload",
          async () => {
            assert.ok(score !== null, "the run did not reach its closing screen");
            // The file holds the table alone: the headless ranking game's file, its
            // score in place of this game's, is the file for this name and score
            // when both lead the table.
            assert.ok(
                score > 0,
                `the game scored ${score}: ` +
                    "it does not lead the table (the player missed too often)");
            const headless = ranking.scoreFile.toString("latin1");
            const firstLine = headless.slice(0, headless.indexOf("\n"));
            assert.equal(firstLine.split(String(ranking.score)).length, 2, firstLine);
            const expected = Buffer.from(
                firstLine.replace(String(ranking.score), String(score)) +
                    headless.slice(firstLine.length),
                "latin1");

            const stored = async () => {
              const text =
                  await browser.evaluate(`localStorage.getItem(${JSON.stringify(STORED)})`);
              assert.ok(text !== null, `nothing is stored under ${STORED}`);
              return Buffer.from(text, "base64");
            };
            assert.deepEqual(await stored(), expected);
            await browser.reload();
            await browser.waitFor("window.vorpax.state === 'running'");
            assert.deepEqual(await stored(), expected);
            const offered = await browser.evaluate(`(async () => {
        const link = document.getElementById("download");
        const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
        return { hidden: link.hidden, name: link.download, bytes: btoa(String.fromCharCode(...bytes)) };
      })()`);
            assert.equal(offered.hidden, false);
            assert.equal(offered.name, "SKORAX.DAT");
            assert.deepEqual(Buffer.from(offered.bytes, "base64"), expected);
          });
    });

test(
    "without cross-origin isolation the page says so in its one line and starts no worker",
    async (t) => {
      // Served without the headers, and by a name that is no secure context, so
      // that the page's service worker cannot add them either.
      const {browser} = await openPage(t, {isolation: false, host: "vorpax.test"});
      await browser.waitFor("window.vorpax.state !== 'starting'", {timeout: 10000});
      assert.equal(await browser.evaluate("window.crossOriginIsolated"), false);
      assert.equal(await browser.evaluate("window.vorpax.state"), "not-isolated");
      assert.equal(
          await browser.evaluate("document.getElementById('message').textContent"), NOT_ISOLATED);
      assert.equal(await browser.evaluate("document.getElementById('sound').hidden"), true);
      assert.equal(await browser.evaluate("document.getElementById('again').hidden"), true);
      assert.equal(await browser.evaluate("window.workersCreated"), 0);
      assert.equal(await browser.evaluate("window.vorpax.frames"), 0);
      assert.deepEqual(browser.workers, []);
    });

test(
    "served without the headers, the page isolates itself through its service worker",
    async (t) => {
      const {browser} = await openPage(t, {isolation: false});
      // The worker is installed, the page reloads once under it and runs.
      await browser.waitFor(
          "window.vorpax.state === 'running' && window.vorpax.frames > 0",
          {timeout: 20000, what: "the game running under the service worker"});
      assert.equal(await browser.evaluate("window.crossOriginIsolated"), true);
      assert.equal(await browser.evaluate("Boolean(navigator.serviceWorker.controller)"), true);
      assert.equal(
          await browser.evaluate("document.getElementById('message').textContent"),
          "Playing vorpax.");
    });

test("a browser that refuses the page its storage still runs the game", async (t) => {
  const {browser} = await openPage(t, {
    beforeLoad: `for (const name of ["localStorage", "sessionStorage"]) {
      Object.defineProperty(window, name, { get() {
        throw new DOMException("The storage is off", "SecurityError"); } });
    }`,
  });
  await browser.waitFor(
      "window.vorpax.state === 'running' && window.vorpax.frames > 0",
      {what: "the game running without storage"});
  assert.equal(await browser.evaluate("document.getElementById('download').hidden"), true);
});

// A stored SKORAX.DAT the page cannot read (no base64), as the status line's
// tooltip quotes it (its first 20 characters, the hidden ones escaped).
const UNREADABLE = [
  ["no base64", "%%% not base64 %%%", "%%% not base64 %%%"],
  ["one character too many", "QUJDQ", "QUJDQ"],
  ["control characters", "\x1b[2J\x07\x00QUJD", "\\x1b[2J\\x07\\x00QUJD"],
  ["a lone surrogate and a bidi override", "\ud800\u202eQUJD", "\\u{d800}\\u{202e}QUJD"],
  ["a quote and a backslash", "\"\\QUJD", "\\\"\\\\QUJD"],
  ["a character beyond Latin-1", "QUJD\u4e00", "QUJD\u4e00"],
  ["a long value", "%".repeat(5000), "%".repeat(20) + "..."],
];

// The status line, and its tooltip with the stored text's beginning.
function unreadableNotice(shown, key) {
  const line = `The stored SKORAX.DAT is unreadable: kept as ${key}.`;
  return {line, tooltip: `${line} Its text begins "${shown}".`};
}

// What the page keeps under `key`, checked in the page (a lone surrogate does
// not survive the way back).
function storedIs(browser, key, value) {
  return browser.evaluate(
      `localStorage.getItem(${JSON.stringify(key)}) === ${JSON.stringify(value)}`);
}

// The file the download link offers: its name, its text and its bytes.
async function offeredFile(browser) {
  const offered = await browser.evaluate(`(async () => {
    const link = document.getElementById("download");
    if (link.hidden) return null;
    const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
    return { name: link.download, text: link.textContent, bytes: btoa(String.fromCharCode(...bytes)) };
  })()`);
  return offered && {...offered, bytes: Buffer.from(offered.bytes, "base64")};
}

async function reloadUntilRunning(browser, what) {
  await browser.reload();
  await browser.waitFor(
      "window.vorpax.state === 'running' && window.vorpax.frames > 0", {what, timeout: 30000});
}

function messageText(browser) {
  return browser.evaluate("document.getElementById('message').textContent");
}

async function messageShown(browser) {
  return {
    line: await messageText(browser),
    tooltip: await browser.evaluate("document.getElementById('message').title"),
  };
}

test("a stored SKORAX.DAT the page cannot read is set aside and the game starts", async (t) => {
  const {browser} = await openPage(t);
  await browser.waitFor("window.vorpax.state === 'running'");
  const aside = `${STORED}.unreadable`;
  for (const [what, value, shown] of UNREADABLE) {
    await t.test(what, async () => {
      await browser.evaluate(
          `localStorage.clear(); localStorage.setItem(${JSON.stringify(STORED)}, ` +
          `${JSON.stringify(value)}); 0`);
      await reloadUntilRunning(browser, `the game running with ${what} stored`);
      assert.deepEqual(await messageShown(browser), unreadableNotice(shown, aside));
      assert.equal(await storedIs(browser, STORED, null), true, `${STORED} is still there`);
      assert.equal(await storedIs(browser, aside, value), true, `${aside} holds another value`);
      assert.deepEqual(await offeredFile(browser), {
        name: "SKORAX.DAT.unreadable",
        text: "Download SKORAX.DAT.unreadable",
        bytes: Buffer.from(value, "utf8"),
      });
      // Said once: the next load finds nothing to set aside.
      await reloadUntilRunning(browser, `the game running again after ${what}`);
      assert.equal(await messageText(browser), "Playing vorpax.");
      assert.equal(await storedIs(browser, aside, value), true, `${aside} lost its value`);
    });
  }

  await t.test("a second unreadable value is kept beside the first", async () => {
    await browser.evaluate(`localStorage.clear();
      localStorage.setItem(${JSON.stringify(aside)}, "first");
      localStorage.setItem(${JSON.stringify(STORED)}, "second!"); 0`);
    await reloadUntilRunning(browser, "the game running with a second unreadable value");
    assert.deepEqual(await messageShown(browser), unreadableNotice("second!", `${aside}-2`));
    assert.equal(await storedIs(browser, aside, "first"), true);
    assert.equal(await storedIs(browser, `${aside}-2`, "second!"), true);
    assert.equal(await storedIs(browser, STORED, null), true);
  });
});

test("an unreadable SKORAX.DAT the storage has no room to set aside is offered", async (t) => {
  const {browser} = await openPage(t, {
    beforeLoad: `const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function(key, value) {
        if (String(key).includes(".unreadable")) {
          throw new DOMException("The storage is full", "QuotaExceededError");
        }
        return setItem.call(this, key, value);
      };`,
  });
  const value = "%%%\x1b";
  await browser.waitFor("window.vorpax.state === 'running'");
  await browser.evaluate(
      `localStorage.setItem(${JSON.stringify(STORED)}, ${JSON.stringify(value)}); 0`);
  await reloadUntilRunning(browser, "the game running with a value it cannot set aside");
  const line =
      "The stored SKORAX.DAT is unreadable and could not be set aside (The storage is full).";
  assert.deepEqual(
      await messageShown(browser), {line, tooltip: `${line} Its text begins "%%%\\x1b".`});
  assert.equal(await storedIs(browser, STORED, value), true, `${STORED} lost its value`);
  assert.deepEqual(await offeredFile(browser), {
    name: "SKORAX.DAT.unreadable",
    text: "Download SKORAX.DAT.unreadable",
    bytes: Buffer.from(value, "utf8"),
  });
});

// The browser's audio as the page meets it: resume() as the browser has it,
// settling a second late, or never settling (a browser whose audio output does
// not work). Each with what the sound's status line says once the page has
// seen it through, and the state the page notes.
const SOUND_STARTS = [
  ["starts at once", null, "Sound is on.", "on"],
  [
    "starts a second late",
    `const resume = AudioContext.prototype.resume;
      AudioContext.prototype.resume = function() {
        const resumed = resume.call(this);
        return new Promise((resolve) => setTimeout(resolve, 1000)).then(() => resumed);
      };`,
    "Sound is on.",
    "on",
  ],
  [
    "never starts",
    "AudioContext.prototype.resume = function() { return new Promise(() => {}); };",
    "Sound is unavailable (the browser's audio did not start).",
    "unavailable",
  ],
];

// Notes each text the sound's status line takes, and when (performance.now()),
// and when the first key went down.
const WATCH_SOUND_LINE = `window.soundLines = [];
  addEventListener("keydown", () => { window.firstKeyAt ??= performance.now(); }, true);
  addEventListener("DOMContentLoaded", () => {
    new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) {
          soundLines.push({text: node.textContent, at: performance.now()});
        }
      }
    }).observe(document.getElementById("sound"), {childList: true});
  });`;

test("the sound's status line says what the browser's audio does", async (t) => {
  const screens =
      runHeadless(buildDir(), "key Space\nscreen banner\nkey Space\nscreen question\n", [
        "banner", "question"
      ]).dumps;
  for (const [what, resume, shown, state] of SOUND_STARTS) {
    await t.test(what, async (t) => {
      const {browser} = await openPage(
          t, {beforeLoad: resume ? `${WATCH_SOUND_LINE}\n${resume}` : WATCH_SOUND_LINE});
      await browser.waitFor("window.vorpax.state === 'running'");
      await waitForText(browser, /PRESS ANY KEY/);
      assert.equal(
          await browser.evaluate("document.getElementById('sound').textContent"),
          "Sound is off until you press a key.");
      await browser.press(KEYS.Space);
      await waitForScreen(browser, screens.banner, "the banner");
      await browser.waitFor(
          `window.vorpax.sound === ${JSON.stringify(state)}`,
          {what: `the sound ${state}`, timeout: 15000});
      // The game plays on, and another key changes nothing of the sound.
      await browser.press(KEYS.Space);
      await waitForScreen(browser, screens.question, "the question");
      await new Promise((resolve) => setTimeout(resolve, 500));
      assert.equal(await browser.evaluate("window.vorpax.sound"), state);
      const lines = await browser.evaluate("window.soundLines");
      assert.deepEqual(lines.map((line) => line.text), ["Sound is starting...", shown]);
      if (state === "unavailable") {
        // Said once the wait after the key is over (three seconds).
        const waited = lines[1].at - (await browser.evaluate("window.firstKeyAt"));
        assert.ok(waited >= 2990, `the page gave up on the sound after ${waited} ms`);
      } else {
        // Running, or resting after a second of silence.
        const audio = await browser.evaluate("window.vorpax.audio");
        assert.ok(["running", "suspended"].includes(audio), `the audio is ${audio}`);
      }
    });
  }
});

test("the keys the program takes are kept from the browser", async (t) => {
  const screens = runHeadless(buildDir(), "key Space\nscreen banner\n", ["banner"]).dumps;
  const {browser} = await openPage(t);
  await browser.waitFor("window.vorpax.state === 'running'");
  await waitForText(browser, /PRESS ANY KEY/);
  await browser.press(KEYS.Space);
  await waitForScreen(browser, screens.banner, "the banner");
  // Noted after the page's own listener has seen each keydown.
  await browser.evaluate(`window.seenKeys = [];
    window.loadedOnce = true;
    addEventListener("keydown", (e) => seenKeys.push({ code: e.code, prevented: e.defaultPrevented }));`);
  const keys = [
    [KEYS.F1, true],
    [KEYS.F5, true],
    [KEYS.Tab, true],
    [KEYS.Backspace, true],
    [KEYS.ArrowUp, true],
    [KEYS.ArrowDown, true],
    [KEYS.ArrowLeft, true],
    [KEYS.ArrowRight, true],
    [{code: "KeyR", key: "r", keyCode: 82, modifiers: CTRL}, true],
    // The system's key stays the browser's: the listener sees what is not prevented.
    [{code: "KeyR", key: "r", keyCode: 82, modifiers: META}, false],
  ];
  for (const [key] of keys) await browser.press(key);
  await browser.waitFor(`window.seenKeys && seenKeys.length === ${keys.length}`);
  assert.deepEqual(
      await browser.evaluate("window.seenKeys"),
      keys.map(([key, prevented]) => ({code: key.code, prevented})));
  // Tab left the focus on the canvas; the page was not loaded again; the
  // banner, which goes on with the space bar only, is still shown.
  assert.equal(await browser.evaluate("document.activeElement.id"), "screen");
  assert.equal(await browser.evaluate("window.loadedOnce"), true);
  await waitForScreen(browser, screens.banner, "the banner after the keys");
});

// The canvas's pixels as 0xRRGGBB, row by row.
async function canvasPixels(browser) {
  const {width, height, rgb} = await browser.evaluate(`(() => {
    const canvas = document.getElementById("screen");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let bytes = "";
    for (let i = 0; i < data.length; i += 4)
      bytes += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
    return {width: canvas.width, height: canvas.height, rgb: btoa(bytes)};
  })()`);
  const bytes = Buffer.from(rgb, "base64");
  const pixels = new Uint32Array(width * height);
  for (let i = 0; i < pixels.length; i++)
    pixels[i] = (bytes[3 * i] << 16) | (bytes[3 * i + 1] << 8) | bytes[3 * i + 2];
  return {width, height, pixels};
}

// Where the canvas and the status line lie in the page, in CSS pixels.
const BOXES = `(() => {
  const box = (id) => {
    const r = document.getElementById(id).getBoundingClientRect();
    return {left: r.left, top: r.top, right: r.right, bottom: r.bottom};
  };
  return {canvas: box("screen"), bar: box("bar"), width: innerWidth, height: innerHeight};
})()`;

// The text area as the page must lay it out in a canvas of width x height:
// the largest 4:3 area, a multiple of 4 by 3, centred.
function fittedArea(width, height) {
  const quarter = Math.min(Math.floor(width / 4), Math.floor(height / 3));
  const areaWidth = 4 * quarter, areaHeight = 3 * quarter;
  return {
    left: Math.floor((width - areaWidth) / 2),
    top: Math.floor((height - areaHeight) / 2),
    areaWidth,
    areaHeight
  };
}

// The pixels of the canvas that differ from the picture, and the rectangle
// around them.
function pictureDifferences(shown, expected) {
  let count = 0, left = Infinity, top = Infinity, right = -1, bottom = -1;
  for (let i = 0; i < expected.pixels.length; i++) {
    if (shown.pixels[i] === expected.pixels[i]) continue;
    const x = i % expected.width, y = Math.floor(i / expected.width);
    count++;
    [left, top, right, bottom] =
        [Math.min(left, x), Math.min(top, y), Math.max(right, x), Math.max(bottom, y)];
  }
  return {count, where: count ? `${left},${top} to ${right},${bottom}` : ""};
}

test(
    "the picture fills the largest 4:3 area at any size, in both text modes, uncropped",
    {timeout: 200000}, async (t) => {
      const screens = runHeadless(buildDir(), "screen credits\nkey Space\nscreen banner\n", [
                        "credits", "banner"
                      ]).dumps;
      const {browser} = await openPage(t);
      await browser.waitFor("window.vorpax.state === 'running'");
      await waitForText(browser, /PRESS ANY KEY/);
      const sizes = [
        {name: "a phone upright", width: 390, height: 844, ratio: 3, mobile: true},
        {name: "a phone on its side", width: 844, height: 390, ratio: 3, mobile: true},
        {name: "a small window", width: 600, height: 500, ratio: 1, mobile: false},
        {name: "a large window", width: 1920, height: 1080, ratio: 1, mobile: false},
      ];
      const areasOf = {};
      for (const [screen, keys] of [["credits", ""], ["banner", "key Space\n"]]) {
        if (keys) await browser.press(KEYS.Space);
        const columns = screens[screen].width;
        areasOf[screen] = [];
        for (const {name, width, height, ratio, mobile} of sizes) {
          const what = `the ${screen} on ${name} (${width} x ${height} at ${ratio})`;
          await browser.send(
              "Emulation.setDeviceMetricsOverride",
              {width, height, deviceScaleFactor: ratio, mobile});
          // The canvas has the device pixels of its box, and the picture the
          // largest 4:3 area of the canvas.
          await browser.waitFor(
              `${PICTURE_FITS} && window.vorpax.layout?.columns === ${columns} && ` +
                  `JSON.stringify(window.vorpax.layout) === JSON.stringify({columns: ${
                      columns}, ...(${fittedArea.toString()})(` +
                  `document.getElementById("screen").width, ` +
                  `document.getElementById("screen").height)})`,
              {what, timeout: 30000});
          const boxes = await browser.evaluate(BOXES);
          assert.ok(
              boxes.canvas.left >= 0 && boxes.canvas.top >= 0 &&
                  boxes.canvas.right <= boxes.width + 0.5 &&
                  boxes.canvas.bottom <= boxes.height + 0.5,
              `${what}: the canvas is not all in the page: ${JSON.stringify(boxes)}`);
          assert.ok(
              boxes.bar.top >= boxes.canvas.bottom - 0.5 ||
                  boxes.bar.bottom <= boxes.canvas.top + 0.5,
              `${what}: the status line covers the canvas: ${JSON.stringify(boxes)}`);
          const canvas = await readCanvas(browser);
          assert.equal(canvas.width, Math.round((boxes.canvas.right - boxes.canvas.left) * ratio));
          if (canvas.layout.areaWidth < columns * 8) {
            // Smaller than its text pixels: every picture pixel is the renderer's
            // own, the mean of the text pixels it covers, once the page's blink is
            // in the phase of the headless driver's picture (the credits blink).
            const expected = headlessPicture(buildDir(), keys, canvas.width, canvas.height);
            const blinkUntil = Date.now() + 10000;
            let differences;
            do differences = pictureDifferences(await canvasPixels(browser), expected);
            while (differences.count > 0 && Date.now() < blinkUntil);
            assert.equal(
                differences.count, 0,
                `${what}: pixels differ from the renderer's (${differences.where})`);
          } else {
            await waitForScreen(browser, screens[screen], what);
          }
          const {left, top, areaWidth, areaHeight} = canvas.layout;
          areasOf[screen].push({left, top, areaWidth, areaHeight});
        }
        t.diagnostic(`${screen}: ${JSON.stringify(areasOf[screen])}`);
      }
      // The 80-column credits and the 40-column banner fill the same area.
      assert.deepEqual(areasOf.banner, areasOf.credits);
    });

test("an Alt code cut short by the page losing the focus types nothing", async (t) => {
  const screens =
      runHeadless(
          buildDir(),
          "key Space\nkey Space\nscreen question\nkey Alt-65\nscreen typed\nkey Backspace\ntype n\nscreen answered\n",
          ["question", "typed", "answered"])
          .dumps;
  const {browser} = await openPage(t);
  await browser.waitFor("window.vorpax.state === 'running'");
  await waitForText(browser, /PRESS ANY KEY/);
  await browser.press(KEYS.Space);
  await waitForText(browser, /Press space bar/);
  await browser.press(KEYS.Space);
  await waitForScreen(browser, screens.question, "the question");

  const alt = {...KEYS.AltLeft, modifiers: ALT};
  const altCode = async () => {
    await browser.keyDown(alt);
    await browser.press({...KEYS.Numpad6, modifiers: ALT});
    await browser.press({...KEYS.Numpad5, modifiers: ALT});
  };
  // Alt, 6, 5 types "A" once Alt is let go.
  await altCode();
  await browser.keyUp({...KEYS.AltLeft, modifiers: 0});
  await waitForScreen(browser, screens.typed, "the Alt code typed");
  await browser.press(KEYS.Backspace);
  await waitForScreen(browser, screens.question, "the Alt code's character taken back");

  // The same, but the focus goes into a frame of the page before Alt is let
  // go there (the page sees no keyup), then comes back; Alt pressed and let go
  // again, then "n".
  await altCode();
  await browser.evaluate(`new Promise((resolve) => {
    window.focusLost = false;
    addEventListener("blur", () => { focusLost = true; }, { once: true });
    const frame = document.createElement("iframe");
    frame.id = "elsewhere";
    frame.srcdoc = "<input id=field>";
    frame.onload = () => { frame.contentDocument.getElementById("field").focus(); resolve(); };
    document.body.append(frame);
  })`);
  await browser.waitFor("window.focusLost");
  await browser.keyUp({...KEYS.AltLeft, modifiers: 0});
  await browser.evaluate(`document.getElementById("elsewhere").remove();
    window.focus(); document.getElementById("screen").focus();`);
  await browser.waitFor("document.hasFocus() && document.activeElement.id === 'screen'");
  await browser.keyDown(alt);
  await browser.keyUp({...KEYS.AltLeft, modifiers: 0});
  await typeText(browser, "n");
  await waitForScreen(browser, screens.answered, "the answer after the focus came back");
});

// The recordings of the replay's tests, as a test writes them.
const HEADING = "# vorpax recording made by the page's tests";
const TICKS_PER_SECOND = 1193180;

// The fragment of a replay link to the recording.
function fragmentOf(recording) {
  return `#replay=${deflateRawSync(Buffer.from(recording)).toString("base64url")}`;
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Program time's pace, as a multiple of real time, over `ms` of the replay:
// from where the page last said it stood to where it says so `ms` later.
async function replayPace(browser, ms) {
  const first = await browser.evaluate("window.vorpax.replay");
  await sleep(ms);
  const last = await browser.evaluate("window.vorpax.replay");
  return (last.ticks - first.ticks) / (last.at - first.at) / (TICKS_PER_SECOND / 1000);
}

function assertPace(pace, speed, what) {
  assert.ok(
      pace > speed * 0.7 && pace < speed * 1.3,
      `${what}: program time ran at ${pace.toFixed(2)} times real time, not ${speed}`);
}

test(
    "a replay's controls: pause holds the program time, 2x and 4x play faster, " +
        "restart plays it again, and no key reaches the program",
    async (t) => {
      // Space at the credits a minute in: the replay stays at the credits.
      const recording = `${HEADING}\n@${60 * TICKS_PER_SECOND}t key Space\n`;
      const {browser} = await openPage(t, {fragment: fragmentOf(recording)});
      await browser.waitFor(
          "window.vorpax.mode === 'replay' && window.vorpax.state === 'running' && " +
          "window.vorpax.replay !== null");
      await waitForText(browser, /PRESS ANY KEY/);
      assert.match(await messageText(browser), /^Replay 0:0\d of 1:00 at 1x\.$/);
      assertPace(await replayPace(browser, 2000), 1, "at its pace");

      await browser.click("#pause");
      await browser.waitFor("window.vorpax.replay.paused", {what: "the replay paused"});
      const held = await browser.evaluate("window.vorpax.replay.ticks");
      await sleep(1500);
      assert.equal(await browser.evaluate("window.vorpax.replay.ticks"), held);
      assert.equal(await browser.evaluate("document.getElementById('pause').textContent"), "Go on");
      assert.match(await messageText(browser), /^Replay paused at 0:0\d of 1:00\.$/);

      // Space goes on, from where it stood.
      await browser.press(KEYS.Space);
      await browser.waitFor("!window.vorpax.replay.paused", {what: "the replay going on"});
      assert.ok((await browser.evaluate("window.vorpax.replay.ticks")) - held < TICKS_PER_SECOND);
      for (const speed of [2, 4]) {
        await browser.click(`#speed-${speed}`);
        await browser.waitFor(`window.vorpax.replay.speed === ${speed}`, {what: `${speed}x`});
        assertPace(await replayPace(browser, 2000), speed, `at ${speed}x`);
        assert.equal(
            await browser.evaluate(`document.getElementById("speed-${speed}").ariaPressed`),
            "true");
      }
      await browser.press(KEYS.Minus);
      await browser.waitFor("window.vorpax.replay.speed === 2", {what: "- halving the speed"});
      await browser.press(KEYS.Plus);
      await browser.waitFor("window.vorpax.replay.speed === 4", {what: "+ doubling the speed"});
      // Space, + and - were the replay's: the credits wait for a key still.
      await waitForText(browser, /PRESS ANY KEY/);

      const before = await browser.evaluate("window.vorpax.replay.ticks");
      const workers = await browser.evaluate("window.workersCreated");
      await browser.click("#restart");
      await browser.waitFor(
          `window.workersCreated === ${workers + 1} && window.vorpax.state === 'running' && ` +
              `window.vorpax.replay !== null && window.vorpax.replay.ticks < ${before}`,
          {what: "the replay started again"});
      assert.equal(await browser.evaluate("window.vorpax.replay.speed"), 1);
      assert.equal(await browser.evaluate("window.vorpax.replay.paused"), false);
      await waitForText(browser, /PRESS ANY KEY/);
      const errors = browser.console.filter((c) => c.type === "exception" || c.type === "error");
      assert.deepEqual(errors, []);
    });

// Replay links that do not decode, and what the status line says of each.
const BAD_LINKS = [
  ["no base64url", "#replay=not*base64url", "its data is no base64url"],
  ["a character too many", "#replay=QUJDR", "its data is no base64url"],
  ["no data", "#replay=", "it holds no data"],
  [
    "no deflate", `#replay=${Buffer.from("not deflated at all").toString("base64url")}`,
    "its data does not inflate (it is cut short or damaged)"
  ],
  [
    "deflate cut short",
    `#replay=${
        deflateRawSync(Buffer.from(`${HEADING}\n@100t key Enter\n`.repeat(20)))
            .subarray(0, 12)
            .toString("base64url")}`,
    "its data does not inflate (it is cut short or damaged)"
  ],
  [
    "not a recording", fragmentOf("@100t key Enter\n"),
    "it is no vorpax recording (its first line is not \"# vorpax recording made by ...\")"
  ],
  [
    "a faulty line", fragmentOf(`${HEADING}\n@100t key Nonsense\n`),
    "line 2: unknown key name \"Nonsense\""
  ],
];

test("a replay link that does not decode says why in one line and offers a game", async (t) => {
  const {browser, url} = await openPage(t);
  await browser.waitFor("window.vorpax.state === 'running'");
  for (const [what, fragment, why] of BAD_LINKS) {
    await t.test(what, async () => {
      await browser.goto("about:blank");
      await browser.goto(url + fragment);
      await browser.waitFor("window.vorpax.state === 'refused'", {what: "the link refused"});
      assert.equal(await messageText(browser), `This replay link does not decode: ${why}.`);
      assert.equal(await browser.evaluate("document.getElementById('replaying').hidden"), true);
      assert.equal(await browser.evaluate("document.getElementById('play').hidden"), false);
      assert.equal(await browser.evaluate("window.vorpax.frames"), 0, "something was replayed");
      // Play yourself: a game of one's own, the link gone from the address.
      await browser.click("#play");
      await browser.waitFor(
          "window.vorpax.mode === 'play' && window.vorpax.state === 'running' && " +
          "window.vorpax.frames > 0");
      assert.equal(await messageText(browser), "Playing vorpax.");
      assert.equal(await browser.evaluate("location.hash"), "");
      await waitForText(browser, /PRESS ANY KEY/);
    });
  }
});

// A file dropped on the page as a file manager drops it.
async function dropFile(browser, path) {
  for (const type of ["dragEnter", "dragOver", "drop"]) {
    await browser.send("Input.dispatchDragEvent", {
      type,
      x: 300,
      y: 200,
      data: {items: [], files: [path], dragOperationsMask: 1},
    });
  }
}

// A file opened with the page's button and the browser's file chooser.
async function openFileWithButton(browser, path) {
  await browser.send("Page.setInterceptFileChooserDialog", {enabled: true});
  const chosen = new Promise((resolve) => browser.on((message) => {
    if (message.method === "Page.fileChooserOpened") resolve(message.params);
  }));
  await browser.click("#open");
  const {backendNodeId} = await chosen;
  await browser.send("DOM.setFileInputFiles", {files: [path], backendNodeId});
}

test(
    "a recording dropped on the page or opened with its button replays; a file that is no " +
        "recording is refused",
    async (t) => {
      const banner = runHeadless(buildDir(), "key Space\nscreen banner\n", ["banner"]).dumps.banner;
      const dir = mkdtempSync(join(tmpdir(), "vorpax-recordings-"));
      t.after(() => rmSync(dir, {recursive: true, force: true}));
      const game = join(dir, "game.rec");
      writeFileSync(game, `${HEADING}\n@${2 * TICKS_PER_SECOND}t key Space\n`);
      const notes = join(dir, "notes.txt");
      writeFileSync(notes, "key Space\n");
      // Cut off in its last line, as a recording whose writing was stopped.
      const cut = join(dir, "cut.rec");
      writeFileSync(
          cut,
          `${HEADING}\n@${2 * TICKS_PER_SECOND}t key Space\n@${3 * TICKS_PER_SECOND}t key Spa`);
      const {browser} = await openPage(t);
      await browser.waitFor("window.vorpax.state === 'running'");
      for (const [what, open] of [["dropped", dropFile], ["opened", openFileWithButton]]) {
        await t.test(what, async () => {
          await open(browser, game);
          await browser.waitFor(
              "window.vorpax.mode === 'replay' && window.vorpax.state === 'ended'",
              {what: "the recording replayed"});
          assert.equal(await messageText(browser), "The replay is over.");
          await waitForScreen(browser, banner, "the replay's last screen", {timeout: 2000});
          await browser.click("#play");
          await browser.waitFor(
              "window.vorpax.mode === 'play' && window.vorpax.state === 'running'");
        });
      }
      await t.test("a recording cut off in its last line", async () => {
        await dropFile(browser, cut);
        await browser.waitFor(
            "document.getElementById('message').textContent.endsWith(" +
                "' The recording ends early: line 3 is cut off and left out.')",
            {what: "the replay telling of the line left out"});
        await browser.waitFor("window.vorpax.mode === 'replay' && window.vorpax.state === 'ended'");
        await waitForScreen(browser, banner, "the cut-off replay's last screen", {timeout: 2000});
      });

      await t.test("no recording", async () => {
        await dropFile(browser, notes);
        await browser.waitFor("window.vorpax.state === 'refused'");
        assert.equal(
            await messageText(browser),
            "The file \"notes.txt\" cannot be replayed: it is no vorpax recording " +
                "(its first line is not \"# vorpax recording made by ...\").");
        assert.equal(await browser.evaluate("document.getElementById('play').hidden"), false);
      });
    });
