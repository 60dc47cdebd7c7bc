// The web page's hold, gamepads and volume in headless Chromium: program time
// stands still while the page is hidden and at the Pause key, and the key
// that ends the hold never reaches the program; a gamepad (a fake
// navigator.getGamepads) plays through its buttons; the volume control sets
// the speaker's level, and is remembered. Needs build-web/ ($VORPAX_WEB_DIR)
// and chromium.
//
//   node --test tests/web/controls_test.mjs   (CTest: WebPage.HoldsAndTakesGamepadsAndVolume)
import assert from "node:assert/strict";
import {test} from "node:test";

import {KEYS, typeText} from "./keys.mjs";
import {readCanvas, textOf} from "./screen.mjs";
import {openPhone, pageFont, recordedKeys, shown, waitForText} from "./touch_support.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The fuel the playfield's read-out shows; null when it is not shown.
async function fuelShown(browser) {
  const canvas = await readCanvas(browser);
  if (!canvas || canvas.columns !== 40) return null;
  const found = textOf(canvas, pageFont())[1].match(/FUEL: *(\d+)/);
  return found ? Number(found[1]) : null;
}

async function waitForFuel(browser, test, what, {timeout = 10000} = {}) {
  const until = Date.now() + timeout;
  let fuel = null;
  do {
    fuel = await fuelShown(browser);
    if (fuel !== null && test(fuel)) return fuel;
    await sleep(50);
  } while (Date.now() < until);
  assert.fail(`${what}: the fuel shown is ${fuel}`);
}

// From the credits to play by the keyboard: no instructions, no name, seed 7.
async function startGame(browser) {
  await browser.waitFor("window.vorpax.input === 1", {what: "the credits waiting for a key"});
  await browser.press(KEYS.Space);
  await waitForText(browser, /Press space bar/);
  await browser.press(KEYS.Space);
  await browser.waitFor("window.vorpax.input === 3", {what: "the yes/no question"});
  await typeText(browser, "n");
  await browser.press(KEYS.Enter);
  await browser.waitFor("window.vorpax.input === 2", {what: "the name question"});
  await browser.press(KEYS.Enter);
  await typeText(browser, "7");
  await browser.press(KEYS.Enter);
  await browser.waitFor("window.vorpax.input === 0", {what: "play"});
}

test(
    "the game holds while the page is hidden and at the Pause key", {timeout: 120000},
    async (t) => {
      const browser = await openPhone(t);
      await startGame(browser);
      const first = await waitForFuel(browser, () => true, "the read-out");
      await waitForFuel(browser, (fuel) => fuel < first, "the fuel burning");

      // Another tab in front hides the page for five seconds.
      const {targetId} = await browser.send("Target.createTarget", {url: "about:blank"}, null);
      await browser.waitFor("document.hidden && window.vorpax.held", {what: "the page held"});
      await sleep(300);  // the last frame drawn before the hold
      const hidden = await fuelShown(browser);
      await sleep(5000);
      assert.equal(await fuelShown(browser), hidden, "the fuel burned while the page was hidden");
      await browser.send("Target.closeTarget", {targetId}, null);
      await browser.waitFor("!document.hidden", {what: "the page shown again"});
      assert.equal(await browser.evaluate(shown("#paused")), true, "no pause notice");
      assert.equal(
          await browser.evaluate("document.getElementById('paused').textContent"),
          "Paused: tap or press a key to go on");
      await sleep(1000);
      assert.equal(await fuelShown(browser), hidden, "the game went on before a key");
      const keysBefore = await recordedKeys(browser);
      await browser.press(KEYS.Space);
      assert.equal(await browser.evaluate("window.vorpax.held"), false);
      assert.equal(await browser.evaluate(shown("#paused")), false);
      await waitForFuel(browser, (fuel) => fuel < hidden, "the game going on", {timeout: 3000});
      // Where it was: 150 less 1.2 a pass, so no more than a few passes later.
      assert.ok(hidden - (await fuelShown(browser)) < 10, "the game did not go on where it was");

      // The Pause key holds it too, and the key that ends it (a) goes nowhere.
      await browser.press({code: "Pause", key: "Pause", keyCode: 19});
      assert.equal(
          await browser.evaluate("window.vorpax.held"), true, "Pause did not hold the game");
      await sleep(300);
      const paused = await fuelShown(browser);
      await sleep(2000);
      assert.equal(await fuelShown(browser), paused, "the fuel burned while paused");
      await typeText(browser, "a");
      await waitForFuel(browser, (fuel) => fuel < paused, "the game going on", {timeout: 3000});
      assert.deepEqual(
          await recordedKeys(browser), keysBefore, "a key that ended a hold reached the program");
    });

// A gamepad of the standard mapping that the test presses, in place of the
// browser's before the page's scripts run.
const FAKE_PAD = `
  window.fakePad = {id: "test pad", index: 0, connected: true, mapping: "standard", timestamp: 0,
    buttons: Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0})),
    axes: [0, 0, 0, 0]};
  Object.defineProperty(Navigator.prototype, "getGamepads",
    {configurable: true, value: () => [window.fakePad, null, null, null]});
  window.padButton = (index, pressed) => {
    window.fakePad.buttons[index] = {pressed, touched: pressed, value: pressed ? 1 : 0};
  };`;

const BUTTON = {
  a: 0,
  b: 1,
  x: 2,
  y: 3,
  rightTrigger: 7,
  start: 9,
  up: 12,
  down: 13
};

test("a gamepad plays through its buttons", {timeout: 120000}, async (t) => {
  const browser = await openPhone(t, {beforeLoad: FAKE_PAD});
  await browser.waitFor("window.vorpax.input === 1", {what: "the credits waiting for a key"});
  await browser.evaluate("window.dispatchEvent(new Event('gamepadconnected'))");
  const push = async (button, ms = 100) => {
    await browser.evaluate(`window.padButton(${button}, true)`);
    await sleep(ms);
    await browser.evaluate(`window.padButton(${button}, false)`);
    await sleep(150);
  };
  // Any button goes on at the credits and at the banner, which takes the
  // space bar alone; X answers the question with N and Enter.
  await push(BUTTON.y);
  await waitForText(browser, /Press space bar/);
  await push(BUTTON.start);
  await browser.waitFor("window.vorpax.input === 3", {what: "the yes/no question"});
  await push(BUTTON.x);
  await browser.waitFor("window.vorpax.input === 2", {what: "the name question"});
  // Y and X type nothing where the program reads a name.
  await push(BUTTON.y);
  await typeText(browser, "A");
  await browser.press(KEYS.Enter);
  await typeText(browser, "7");
  await browser.press(KEYS.Enter);
  await browser.waitFor("window.vorpax.input === 0", {what: "play"});
  const opening = await recordedKeys(browser);
  assert.deepEqual(opening, [
    "key Space", "key Space", "type N", "key Enter", "type A", "key Enter", "type 7", "key Enter"
  ]);

  // In play: the D-pad, A, the stick held (repeating), the right trigger.
  await push(BUTTON.down);
  await push(BUTTON.a);
  await browser.evaluate("window.fakePad.axes[1] = -1");
  await sleep(1300);
  await browser.evaluate("window.fakePad.axes[1] = 0");
  await sleep(150);
  await push(BUTTON.rightTrigger);
  const play = (await recordedKeys(browser)).slice(opening.length);
  const ups = play.filter((key) => key === "key Up").length;
  assert.ok(ups >= 5, `the stick held gave ${ups} presses of Up`);
  assert.deepEqual(
      play, ["key Down", "key F1", ...Array(ups).fill("key Up"), "key F1"], "the keys of play");

  // A button ends a hold, and goes no further.
  await browser.press({code: "Pause", key: "Pause", keyCode: 19});
  assert.equal(await browser.evaluate("window.vorpax.held"), true);
  await push(BUTTON.a);
  assert.equal(await browser.evaluate("window.vorpax.held"), false, "A did not end the hold");
  await sleep(300);
  assert.equal((await recordedKeys(browser)).length, opening.length + play.length);
});

// The speaker's loudest sample, as a test's analyser sees it beside the
// page's output.
const LISTEN = `
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function(target, ...rest) {
    if (target instanceof AudioDestinationNode && !window.listener) {
      window.listener = new AnalyserNode(this.context, {fftSize: 2048});
      connect.call(this, window.listener);
    }
    return connect.call(this, target, ...rest);
  };
  window.loudest = 0;
  const samples = new Float32Array(2048);
  setInterval(() => {
    if (!window.listener) return;
    window.listener.getFloatTimeDomainData(samples);
    for (const s of samples) window.loudest = Math.max(window.loudest, Math.abs(s));
  }, 10);`;

test(
    "the volume control sets the speaker's level and is remembered", {timeout: 120000},
    async (t) => {
      const browser = await openPhone(t, {beforeLoad: LISTEN});
      assert.equal(await browser.evaluate(shown("#volume")), true, "no volume control");
      assert.equal(await browser.evaluate("window.vorpax.volume"), 100);
      await browser.waitFor("window.vorpax.input === 1", {what: "the credits waiting for a key"});
      await browser.press(KEYS.Space);
      await browser.waitFor("window.vorpax.sound === 'on'");
      await waitForText(browser, /Press space bar/);
      await browser.press(KEYS.Space);
      await browser.waitFor("window.vorpax.input === 3", {what: "the question"});
      // At a question cursor up beeps: the loudest sample at each level, the
      // slider clicked where it shows the level (a tenth of the way a step).
      const beepAt = async (fraction) => {
        const where = await browser.evaluate(`(() => {
      const box = document.getElementById("volume").getBoundingClientRect();
      const thumb = 8;  // half of Chromium's thumb: the slider's ends are its middle's
      return {x: box.left + thumb + ${
            fraction} * (box.width - 2 * thumb), y: box.top + box.height / 2};
    })()`);
        for (const type of ["mousePressed", "mouseReleased"])
          await browser.send(
              "Input.dispatchMouseEvent", {type, ...where, button: "left", clickCount: 1});
        const level = await browser.evaluate("window.vorpax.volume");
        assert.equal(await browser.evaluate("document.activeElement.id"), "screen");
        await sleep(1500);  // the beep before, if any, is over
        await browser.evaluate("window.loudest = 0");
        await browser.press(KEYS.ArrowUp);
        await sleep(1000);
        return {level, loudest: await browser.evaluate("window.loudest")};
      };
      const low = await beepAt(0.3);
      const high = await beepAt(0.9);
      const none = await beepAt(0);
      assert.deepEqual([low.level, high.level, none.level], [30, 90, 0]);
      assert.ok(high.loudest > 0.05, `the beep at 90 % reached ${high.loudest}`);
      assert.ok(
          Math.abs(low.loudest / high.loudest - 3 / 9) < 0.03,
          `30 % and 90 % gave ${low.loudest} and ${high.loudest}`);
      assert.equal(none.loudest, 0, "muted, the beep was heard");
      assert.deepEqual(
          (await recordedKeys(browser)).slice(2), ["key Up", "key Up", "key Up"],
          "cursor up went to the program after each click on the slider");
      await browser.evaluate(`(() => { const slider = document.getElementById("volume");
    slider.value = "70"; slider.dispatchEvent(new Event("input")); })()`);
      await browser.reload();
      await browser.waitFor("window.vorpax.state === 'running'");
      assert.equal(await browser.evaluate("document.getElementById('volume').value"), "70");
      assert.equal(await browser.evaluate("window.vorpax.volume"), 70);
    });

// Where the controls stand: their boxes and the picture's, in CSS pixels.
const PLACES = `(() => {
  const box = (selector) => {
    const b = document.querySelector(selector).getBoundingClientRect();
    return {left: b.left, top: b.top, right: b.right, bottom: b.bottom, width: b.width};
  };
  return {picture: box("#screen"), left: box("#left-pad"), right: box("#right-pad"),
    goOn: document.querySelector("[data-key=space]").checkVisibility()};
})()`;

test(
    "the controls stand below the picture in portrait, beside it in landscape, and nowhere " +
        "on a desktop, where Fullscreen fills the screen",
    {timeout: 60000}, async (t) => {
      await t.test("portrait", async (t) => {
        const browser = await openPhone(t, {width: 390, height: 844});
        await browser.waitFor("window.vorpax.input === 1");
        const {picture, left, right, goOn} = await browser.evaluate(PLACES);
        assert.ok(goOn);
        assert.ok(left.top >= picture.bottom && right.top >= picture.bottom);
        assert.ok(left.right <= right.left);
        assert.equal(picture.width, 390);
      });
      await t.test("landscape", async (t) => {
        const browser = await openPhone(t, {width: 844, height: 390});
        await browser.waitFor("window.vorpax.input === 1");
        const {picture, left, right, goOn} = await browser.evaluate(PLACES);
        assert.ok(goOn);
        assert.ok(left.right <= picture.left && right.left >= picture.right);
        assert.ok(left.bottom <= picture.bottom + 1 && right.bottom <= picture.bottom + 1);
      });
      await t.test("desktop", async (t) => {
        const browser = await openPhone(t);
        await browser.waitFor("window.vorpax.input === 1");
        assert.equal((await browser.evaluate(PLACES)).goOn, false);
        assert.equal(await browser.evaluate("window.vorpax.touch"), false);
        // Fullscreen, and back.
        await browser.click("#fullscreen");
        await browser.waitFor(
            "document.fullscreenElement === document.documentElement", {what: "fullscreen"});
        // The button's label follows the fullscreenchange event, which comes after.
        await browser.waitFor(
            "document.getElementById('fullscreen').textContent === 'Leave fullscreen'",
            {what: "the button offering to leave fullscreen"});
        await browser.click("#fullscreen");
        await browser.waitFor("document.fullscreenElement === null", {what: "fullscreen left"});
      });
    });
