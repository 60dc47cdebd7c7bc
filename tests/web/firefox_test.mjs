// The published page in Debian's Firefox ESR (headless, over WebDriver
// BiDi): it is cross-origin isolated, starts, and plays a short game, each
// opening screen as the headless driver shows it. Needs build-web/
// ($VORPAX_WEB_DIR), build/vorpax-headless ($VORPAX_BUILD_DIR) and firefox-esr.
//
//   node --test tests/web/firefox_test.mjs
//   (CTest: WebPage.PlaysInFirefoxESR)
import assert from "node:assert/strict";
import {test} from "node:test";

import {Firefox} from "./firefox.mjs";
import {startServer} from "./page_server.mjs";
import {playShortGame} from "./short_game.mjs";

test("Firefox ESR loads the page and plays a short game", {timeout: 90000}, async (t) => {
  const server = await startServer();
  const browser = await Firefox.launch();
  t.after(async () => {
    await browser.close();
    await server.stop();
  });
  await browser.goto(server.url);
  await browser.waitFor("window.vorpax?.state === 'running'", {what: "the page running"});
  assert.equal(await browser.evaluate("crossOriginIsolated"), true);
  const {rows} = await playShortGame(browser);
  assert.equal(rows.length, 4);
  const errors = browser.console.filter((entry) => entry.type === "exception");
  assert.deepEqual(errors, [], "the page threw");
});
