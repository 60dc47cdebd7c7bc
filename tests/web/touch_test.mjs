// The web page played by touch alone in headless Chromium's phone emulation
// (390x844 CSS pixels, pixel ratio 3, touch events): its on-screen controls,
// the picture tapped where the program waits for a key, text typed into the
// focused field as a phone's keyboard types it (Input.insertText), and a game
// steered and fired with the controls, compared cell by cell with the
// headless driver's screens for the same keys; and the CPU the browser takes
// in play with the controls shown. Needs build-web/ ($VORPAX_WEB_DIR),
// build/vorpax-headless ($VORPAX_BUILD_DIR) and chromium.
//
//   node --test tests/web/touch_test.mjs   (CTest: WebPage.PlaysByTouchOnAPhone)
import assert from "node:assert/strict";
import {readFileSync} from "node:fs";
import {join} from "node:path";
import {test} from "node:test";

import {playGame} from "./autopilot.mjs";
import {runHeadless} from "./headless.mjs";
import {buildDir, sourceDir} from "./page_server.mjs";
import {textOf} from "./screen.mjs";
import {
  browserCpuSeconds,
  centreOf,
  openPhone,
  pageFont,
  recordedKeys,
  rowOf,
  shown,
  tap,
  touch,
  waitForRow,
  waitForScreen,
  withoutScores,
} from "./touch_support.mjs";

const NAME = "ADA";

// The keys the touches below give, as the headless driver takes them, with
// its screens on the way.
function openingScreens() {
  return runHeadless(
             buildDir(),
             [
               "screen credits",  "key Space",    "screen banner",     "key Space",
               "screen question", "type y",       "key Enter",         "screen page",
               "key Space",       "screen name",  "type ADX",          "key Backspace",
               "type A",          "screen named", "key Enter",         "screen seed",
               "type 7",          "key Enter",    "+1000 screen play", ""
             ].join("\n"),
             ["credits", "banner", "question", "page", "name", "named", "seed", "play"])
      .dumps;
}

// The ranking game of the headless tests under the test's name, its answer
// at the closing screen corrected from Y to N: the closing screen and the end.
function rankingGame() {
  const script = readFileSync(join(sourceDir, "tests/e2e/scripts/ranking_game.txt"), "utf8");
  assert.match(script, /^type ACE$/m);
  return runHeadless(
             buildDir(),
             script.replace(/^type ACE$/m, `type ${NAME}`) +
                 "screen closing\ntype Y\nkey Backspace\ntype N\nkey Enter\nscreen ended\n",
             ["closing", "ended"])
      .dumps;
}

test("a whole run played by touch alone on a phone", {timeout: 400000}, async (t) => {
  const opening = openingScreens();
  const ranking = rankingGame();
  const browser = await openPhone(t, {width: 390, height: 844});
  await browser.waitFor("window.vorpax.state === 'running'");
  await waitForScreen(browser, opening.credits, "the credits");
  assert.equal(await browser.evaluate("window.vorpax.touch"), true, "no touch controls");
  assert.equal(await browser.evaluate(shown("#right-pad [data-key=space]")), true);
  assert.equal(await browser.evaluate(shown("#left-pad [data-key=up]")), false);

  // Where the program waits for a key, a tap on the picture gives it.
  await tap(browser, "#screen");
  await waitForScreen(browser, opening.banner, "the banner");
  await tap(browser, "#screen");
  await waitForScreen(browser, opening.question, "the question");
  await browser.waitFor(shown("#left-pad [data-key=yes]"), {what: "Y and N at the question"});
  // A tap on the picture brings up the keyboard (the focused field); Android's
  // keyboards send keyCode 229 with their text, which only the text carries.
  await tap(browser, "#screen");
  await browser.waitFor("document.activeElement.id === 'line'", {what: "the field focused"});
  await browser.send(
      "Input.dispatchKeyEvent",
      {type: "rawKeyDown", key: "Unidentified", code: "", windowsVirtualKeyCode: 229});
  await browser.send("Input.insertText", {text: "y"});
  await browser.send(
      "Input.dispatchKeyEvent",
      {type: "keyUp", key: "Unidentified", code: "", windowsVirtualKeyCode: 229});
  await tap(browser, "#right-pad [data-key=enter]");
  await waitForScreen(browser, opening.page, "the instructions page");
  await tap(browser, "#screen");
  await waitForScreen(browser, opening.name, "the name prompt");

  // The name: the field has the focus by itself; a word typed, then its last
  // letter rewritten as a keyboard's correction does (the field's text
  // replaced), then Enter from the system keyboard.
  await browser.waitFor("document.activeElement.id === 'line'", {what: "the field focused"});
  await browser.send("Input.insertText", {text: "ADX"});
  await browser.evaluate("document.getElementById('line').setSelectionRange(2, 3)");
  await browser.send("Input.insertText", {text: "A"});
  await waitForScreen(browser, opening.named, "the name, corrected");
  await browser.send(
      "Input.dispatchKeyEvent",
      {type: "rawKeyDown", key: "Enter", code: "Enter", windowsVirtualKeyCode: 13});
  await browser.send(
      "Input.dispatchKeyEvent",
      {type: "keyUp", key: "Enter", code: "Enter", windowsVirtualKeyCode: 13});
  await waitForScreen(browser, opening.seed, "the last score prompt");
  await browser.waitFor("document.getElementById('line').value === ''", {what: "the field empty"});
  await browser.send("Input.insertText", {text: "7"});
  await tap(browser, "#right-pad [data-key=enter]");

  // Play: Up, Down and Fire beside the picture, never over it.
  await browser.waitFor(shown("#left-pad [data-key=up]"), {what: "the controls of play"});
  assert.equal(await browser.evaluate("document.activeElement.id === 'line'"), false);
  const boxes = await browser.evaluate(`[...document.querySelectorAll(
      "#screen, #left-pad [data-key=up], #left-pad [data-key=down], #right-pad [data-key=fire]")]
      .map((e) => { const b = e.getBoundingClientRect();
        return {left: b.left, top: b.top, right: b.right, bottom: b.bottom}; })`);
  const [picture, ...controls] = boxes;
  for (const box of controls) {
    assert.ok(box.top >= picture.bottom, `a control (${JSON.stringify(box)}) is over the picture`);
    assert.ok(box.bottom - box.top >= 60 && box.right - box.left >= 60, "a control is too small");
  }
  assert.deepEqual(
      (await recordedKeys(browser)),
      [
        "key Space", "key Space", "type y", "key Enter", "key Space", "type A", "type D", "type X",
        "key Backspace", "type A", "key Enter", "type 7", "key Enter"
      ],
      "the touches gave the keys the headless run typed");

  // Two fingers at once: Down held (repeating) while Fire is tapped.
  const down = await centreOf(browser, "#left-pad [data-key=down]");
  const fire = await centreOf(browser, "#right-pad [data-key=fire]");
  await touch(browser, "touchStart", [{...down, id: 0}]);
  await new Promise((resolve) => setTimeout(resolve, 700));
  await touch(browser, "touchStart", [{...down, id: 0}, {...fire, id: 1}]);
  await touch(browser, "touchEnd", [{...fire, id: 1}]);  // the points that end
  await new Promise((resolve) => setTimeout(resolve, 500));
  await touch(browser, "touchEnd", []);
  const held = (await recordedKeys(browser)).slice(13);
  const firedAt = held.indexOf("key F1");
  assert.ok(firedAt > 0, `no F1 among the keys of play: ${held.join(", ")}`);
  assert.ok(
      held.slice(firedAt + 1).includes("key Down"), `Down stopped repeating at Fire: ${held}`);
  assert.ok(held.filter((k) => k === "key Down").length >= 5, `Down did not repeat: ${held}`);
  // The game takes the presses one a pass: the fighter settles before the game goes on.
  await new Promise((resolve) => setTimeout(resolve, 2000));

  // The browser's CPU in play with the controls shown, nothing read meanwhile.
  const cpuBefore = browserCpuSeconds(browser.pid);
  const wallBefore = Date.now();
  await new Promise((resolve) => setTimeout(resolve, 4000));
  const cpu = (browserCpuSeconds(browser.pid) - cpuBefore) / ((Date.now() - wallBefore) / 1000);

  // A game steered and fired with the controls.
  const over = (canvas) =>
      canvas !== null && textOf(canvas, pageFont())[21].startsWith("PLAY AGAIN");
  const press = async (action) => {
    const where = await centreOf(browser, `.pad [data-key=${action}]`);
    await touch(browser, "touchStart", [{...where, id: 2}]);
    await touch(browser, "touchEnd", []);
  };
  const {moves, presses} = await playGame(browser, pageFont(), {over, press});

  const seen = moves.filter((m) => m.to !== null);
  for (const move of seen) {
    assert.equal(move.to, move.up ? move.from - 1 : move.from + 1, "a tap moved by one row");
  }
  assert.ok(seen.filter((m) => m.up).length >= 3 && seen.filter((m) => !m.up).length >= 3);
  assert.ok(presses.fire >= 3, `only ${presses.fire} shots`);
  t.diagnostic(
      `the game by touch: ${presses.up} up, ${presses.down} down, ${presses.fire} shots, ` +
      `${presses.hits} hits; the browser's CPU in play with the controls shown: ` +
      `${(cpu * 100).toFixed(1)} % of one core`);

  // The closing screen: Y, corrected to N, with the row's buttons; the end.
  await waitForScreen(
      browser, ranking.closing, "the closing screen",
      {which: withoutScores(ranking.closing, NAME)});
  await browser.waitFor(shown("#left-pad [data-key=yes]"), {what: "Y and N at the question"});
  await tap(browser, "#left-pad [data-key=yes]");
  const rows = await waitForRow(browser, rowOf(ranking.closing, /PLAY AGAIN/), /\? Y$/);
  assert.match(rows, /PLAY AGAIN \(Y OR N\)\? Y/);
  await tap(browser, "#right-pad [data-key=backspace]");
  await tap(browser, "#left-pad [data-key=no]");
  await tap(browser, "#right-pad [data-key=enter]");
  await waitForScreen(
      browser, ranking.ended, "the end of the run", {which: withoutScores(ranking.ended, NAME)});
  // The screen is drawn before the program waits for its key: the tap goes on
  // once the page knows it waits for any key.
  await browser.waitFor("document.body.dataset.input === 'key'", {what: "the wait for a key"});
  await tap(browser, "#screen");
  await browser.waitFor("window.vorpax.state === 'ended'");
  assert.equal(await browser.evaluate("window.vorpax.exitCode"), 255);
  assert.deepEqual(
      (await recordedKeys(browser)).slice(-5),
      ["type Y", "key Backspace", "type N", "key Enter", "key Space"]);
  assert.equal(await browser.evaluate(shown("#left-pad [data-key=up]")), false);
  const errors = browser.console.filter((c) => c.type === "exception" || c.type === "error");
  assert.deepEqual(errors, []);
});
