// The world table in the page, in headless Chromium: a game played as a
// player plays it, sent to the world table's server (build/vorpax-scores on
// an SQLite file of the test's own, behind the page's server), shown ranked
// and marked as the player's, and watched from the table; a forged recording
// leaves the table as it was. Without the server the page shows no table.
//
//   node --test tests/web/world_test.mjs   (CTest: WebPage.WorldTableInHeadlessChromium)
import assert from "node:assert/strict";
import {spawn, spawnSync} from "node:child_process";
import {mkdtempSync, readFileSync, rmSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {test} from "node:test";

import {playGame} from "./autopilot.mjs";
import {Browser} from "./browser.mjs";
import {KEYS, typeText} from "./keys.mjs";
import {buildDir, startServer, webDir} from "./page_server.mjs";
import {parseFont, readCanvas, textOf} from "./screen.mjs";

const font = parseFont(readFileSync(join(webDir(), "font.psf.gz")));

// vorpax-scores on a fresh data folder and a free port, as a normal user;
// stopped when the test ends.
async function startScores(t) {
  const data = mkdtempSync(join(tmpdir(), "vorpax-world-"));
  const args = ["--data", data, "--port", "0", "--behind-proxy"];
  if (process.getuid() === 0) {
    spawnSync("chown", ["nobody", data]);
    args.push("--user", "nobody");
  }
  const child = spawn(join(buildDir(), "vorpax-scores"), args, {stdio: ["ignore", "pipe", "pipe"]});
  let errors = "";
  child.stderr.on("data", (chunk) => {
    errors += chunk;
  });
  const exited = new Promise((resolve) => child.once("exit", resolve));
  t.after(async () => {
    child.kill("SIGTERM");
    await exited;
    rmSync(data, {recursive: true, force: true});
  });
  return new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const found = out.match(/^vorpax-scores serves (http:\S+)\n/);
      if (found) resolve(found[1]);
    });
    child.once("exit", (code) => reject(new Error(`vorpax-scores ended (${code}): ${errors}`)));
  });
}

async function openPage(t, api) {
  const server = await startServer({api});
  const browser = await Browser.launch();
  t.after(async () => {
    try {
      await browser.close();
    } finally {
      await server.stop();
    }
  });
  await browser.goto(server.url);
  return {browser, url: server.url};
}

async function rows(browser) {
  const canvas = await readCanvas(browser);
  return canvas ? textOf(canvas, font) : [];
}

test(
    "a game sent to the world table is ranked, marked and watched from it", {timeout: 400000},
    async (t) => {
      const api = await startScores(t);
      const {browser, url} = await openPage(t, api);
      await browser.waitFor("window.vorpax.state === 'running'");
      await browser.waitFor("window.vorpaxWorld.state === 'shown'", {what: "the world table"});
      assert.deepEqual(await browser.evaluate("window.vorpaxWorld.games"), []);
      assert.equal(await browser.evaluate("document.getElementById('world-offer').hidden"), true);

      await browser.press(KEYS.Space);
      await browser.press(KEYS.Space);
      await typeText(browser, "n");
      await browser.press(KEYS.Enter);
      await typeText(browser, "ADA");
      await browser.press(KEYS.Enter);
      await typeText(browser, "7");
      await browser.press(KEYS.Enter);
      const over = (canvas) => canvas !== null && textOf(canvas, font)[21].startsWith("PLAY AGAIN");
      await playGame(browser, font, {over});
      const closing = await rows(browser);
      const shown = closing.find((row) => row.startsWith("YOUR SCORE, ADA, WAS"));
      assert.ok(shown, `no score on the closing screen:\n${closing.join("\n")}`);
      const score = Number(shown.match(/WAS *(-?\d+)/)[1]);
      t.diagnostic(`the game's score: ${score}`);
      if (score < 0) {
        // A score that does not rank writes no file: the offer comes with the
        // end of the run.
        await typeText(browser, "N");
        await browser.press(KEYS.Enter);
        await browser.press(KEYS.Space);
      }
      await browser.waitFor("!document.getElementById('world-offer').hidden", {
        what: "the offer to send the game",
      });
      const note = await browser.evaluate("document.getElementById('world-note').textContent");
      assert.match(note, /recording/);
      assert.match(note, /name/);

      await browser.evaluate("document.getElementById('world-send').click()");
      await browser.waitFor("window.vorpaxWorld.sent !== null", {what: "the server's answer"});
      const sent = await browser.evaluate("window.vorpaxWorld.sent");
      assert.equal(sent.length, 1);
      assert.equal(sent[0].name, "ADA");
      assert.equal(sent[0].score, score, "the server's score is not the closing screen's");
      assert.equal(sent[0].rank, 1);
      await browser.waitFor("window.vorpaxWorld.games.length === 1");
      const table = await browser.evaluate("window.vorpaxWorld.games");
      assert.equal(table[0].id, sent[0].id);
      assert.equal(table[0].own, true);
      assert.match(
          await browser.evaluate("document.querySelector('#world-list li').textContent"),
          new RegExp(`^1\\.\\s*Watch\\s*${score}\\s*ADA .*\\(yours\\)$`));
      assert.equal(await browser.evaluate("document.getElementById('world-offer').hidden"), true);

      const sentRecording = await browser.evaluate("window.vorpax.recording");
      if (score >= 0) {
        // The keys of the play-again answer offer nothing new; the end of
        // the run offers the whole run again.
        await typeText(browser, "N");
        await browser.waitFor("window.vorpax.recording.trimEnd().endsWith('type N')");
        assert.equal(await browser.evaluate("document.getElementById('world-offer').hidden"), true);
        await browser.press(KEYS.Enter);
        // No MENU.EXE to hand over to: the end's pause waits for a key.
        const until = Date.now() + 20000;
        while (!(await rows(browser)).some((row) => row.includes("Hit any key"))) {
          assert.ok(Date.now() < until, "the end of the run never came");
        }
        await browser.press(KEYS.Space);
        await browser.waitFor("window.vorpax.state === 'ended'");
        await browser.waitFor("!document.getElementById('world-offer').hidden", {
          what: "the offer at the end of the run",
        });
      }

      // A forgery: the same run with its shots left out and a score claimed;
      // the table ranks what its replay reaches, below the real game.
      const recording = await browser.evaluate("window.vorpax.recording");
      const forged = recording.split("\n").filter((line) => !/ key F1$/.test(line)).join("\n") +
          "# score 9999999\n";
      const answer = await fetch(new URL("/api/games", url), {method: "POST", body: forged});
      const answered = await answer.text();
      assert.equal(answer.status, 201, answered);
      const forgedGame = JSON.parse(answered).games[0];
      assert.ok(forgedGame.score < score, `the forgery scored ${forgedGame.score}`);
      const top = await (await fetch(new URL("/api/top", url))).json();
      assert.deepEqual(top.games.map((game) => [game.name, game.score]), [
        ["ADA", score],
        ["ADA", forgedGame.score],
      ]);

      // Watch: the game's recording replays in the page.
      await browser.evaluate("document.querySelector('#world-list .watch').click()");
      await browser.waitFor(
          "window.vorpax.mode === 'replay' && window.vorpax.state === 'running'",
          {what: "the replay of the watched game"});
      const watched = await (await fetch(new URL(`/api/games/${sent[0].id}`, url))).text();
      assert.equal(watched, sentRecording);
      assert.ok((await browser.evaluate("location.hash")).startsWith("#replay="));
      assert.equal(await browser.evaluate("document.getElementById('world-offer').hidden"), true);
    });

test("without a world table's server the page shows no table", {timeout: 60000}, async (t) => {
  const {browser} = await openPage(t, null);
  await browser.waitFor("window.vorpax.state === 'running'");
  await browser.waitFor("window.vorpaxWorld.state === 'absent'", {what: "the table left out"});
  assert.equal(await browser.evaluate("document.getElementById('world').hidden"), true);
  const errors = browser.console.filter((c) => c.type === "exception" || c.type === "error");
  assert.deepEqual(errors, []);
});
