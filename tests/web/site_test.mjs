// The page as published (build-web/site/): the folder holds the page's files
// and nothing else, its manifest makes it an app that Chromium would install,
// and once it has been opened its service worker starts and plays it with the
// server stopped, and brings a changed page at the next visit. Needs build-web/ ($VORPAX_WEB_DIR),
// build/vorpax-headless ($VORPAX_BUILD_DIR), cmake and chromium.
//
//   node --test tests/web/site_test.mjs   (CTest: WebSite.OfflineAndItsFiles)
import assert from "node:assert/strict";
import {spawnSync} from "node:child_process";
import {
  cpSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync
} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {test} from "node:test";
import {gzipSync} from "node:zlib";

import {Browser} from "./browser.mjs";
import {sourceDir, startServer, webDir} from "./page_server.mjs";
import {PC_COLOURS} from "./screen.mjs";
import {playShortGame} from "./short_game.mjs";

// What the page loads, and the service worker that keeps it.
const PAGE_FILES = [
  "index.html",         "vorpax-page.js",     "vorpax-link.js",    "vorpax-sound.js",
  "vorpax-protocol.js", "vorpax-worker.js",   "vorpax.js",         "vorpax.wasm",
  "vorpax-audio.js",    "vorpax-audio.wasm",  "vorpax-gamepad.js", "vorpax-hold.js",
  "vorpax-keypress.js", "vorpax-touch.js",    "vorpax-volume.js",  "vorpax-world.js",
  "font.psf.gz",        "vorpax.webmanifest", "vorpax-192.png",    "vorpax-512.png"
];
const SERVICE_WORKER = "vorpax-service-worker.js";

// The files the service worker keeps and its version, as the build wrote them.
function workerList(dir) {
  const text = readFileSync(join(dir, SERVICE_WORKER), "utf8");
  const files = text.match(/^const FILES = "([^"]*)"\.split\(","\);$/m);
  const version = text.match(/^const VERSION = "([0-9a-f]{16})";$/m);
  assert.ok(files && version, "the service worker has no list of files and version");
  return {files: files[1].split(","), version: version[1]};
}

// A PNG's width and height, from its IHDR chunk.
function pngSize(bytes) {
  assert.equal(bytes.subarray(0, 8).toString("hex"), "89504e470d0a1a0a", "no PNG");
  assert.equal(bytes.subarray(12, 16).toString("latin1"), "IHDR");
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

const hex = (colour) => "#" + colour.toString(16).padStart(6, "0");

test("the published folder holds the page's files and nothing else", () => {
  const dir = webDir();
  const entries = readdirSync(dir, {withFileTypes: true});
  const folders = entries.filter((entry) => !entry.isFile()).map((entry) => entry.name);
  assert.deepEqual(folders, [], "the folder holds more than files");
  const names = entries.map((entry) => entry.name).sort();
  assert.deepEqual(names, [...PAGE_FILES, SERVICE_WORKER].sort());
  assert.deepEqual(
      workerList(dir).files.sort(), [...PAGE_FILES].sort(),
      "the service worker keeps other files than the page's");

  const manifest = JSON.parse(readFileSync(join(dir, "vorpax.webmanifest"), "utf8"));
  assert.equal(manifest.name, "vorpax");
  assert.equal(manifest.display, "standalone");
  assert.equal(manifest.orientation, "any", "both orientations are allowed");
  assert.equal(
      new URL(manifest.start_url, "https://host/games/vorpax/").href, "https://host/games/vorpax/",
      "the app starts at the page, wherever it is published");
  const palette = PC_COLOURS.map(hex);
  for (const key of ["theme_color", "background_color"])
    assert.ok(palette.includes(manifest[key]), `${key} ${manifest[key]} is no colour of the PC's`);
  const sizes = manifest.icons.map((icon) => {
    assert.equal(icon.type, "image/png");
    const [width, height] = pngSize(readFileSync(join(dir, icon.src)));
    assert.equal(icon.sizes, `${width}x${height}`, `${icon.src} is not the size it says`);
    return width;
  });
  assert.deepEqual(sizes.sort((a, b) => a - b), [192, 512]);
  const index = readFileSync(join(dir, "index.html"), "utf8");
  assert.match(index, /<link rel="manifest" href="vorpax\.webmanifest">/);

  // The figures of the published page: its bytes, and as the page's server
  // sends them to a browser that takes gzip (PNGs and the gzipped font as they are).
  let bytes = 0, sent = 0;
  for (const name of names) {
    const data = readFileSync(join(dir, name));
    bytes += data.length;
    sent += /\.(html|js|wasm|webmanifest)$/.test(name) ? gzipSync(data).length : data.length;
  }
  console.log(`the published folder: ${names.length} files, ${bytes} bytes, ${sent} bytes gzipped`);
});

// The page's service worker as the page sees it: whether it controls the
// page, and how many files its cache holds.
const KEPT = `(async () => {
  const names = await caches.keys();
  const cache = names.length === 1 ? await caches.open(names[0]) : null;
  return {controlled: Boolean(navigator.serviceWorker.controller), caches: names,
          kept: cache ? (await cache.keys()).length : 0};
})()`;

async function waitUntilKept(browser, version) {
  const until = Date.now() + 20000;
  let kept;
  for (;;) {
    kept = await browser.evaluate(KEPT);
    if (kept.controlled && kept.caches.join() === `vorpax-${version}` &&
        kept.kept === PAGE_FILES.length) {
      return;
    }
    if (Date.now() > until)
      assert.fail(`the service worker did not keep the page: ${JSON.stringify(kept)}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

async function firstFrame(browser) {
  await browser.waitFor("window.vorpax.firstFrameAt !== null", {what: "the first frame"});
  return browser.evaluate("Math.round(window.vorpax.firstFrameAt)");
}

test(
    "once opened the page starts and plays with its server stopped", {timeout: 90000},
    async (t) => {
      const server = await startServer();
      const browser = await Browser.launch();
      t.after(async () => {
        await browser.close();
        await server.stop();
      });
      await browser.goto(server.url);
      await browser.waitFor("window.vorpax.state === 'running'");
      const online = await firstFrame(browser);
      await waitUntilKept(browser, workerList(webDir()).version);
      // Chromium would offer to install it, and reads its manifest without a fault.
      assert.deepEqual(
          await browser.send("Page.getInstallabilityErrors"), {installabilityErrors: []});
      assert.deepEqual((await browser.send("Page.getAppManifest")).errors, []);

      await server.stop();
      const refused = await fetch(server.url).then(() => false, () => true);
      assert.ok(refused, "the server still answers");
      await browser.reload({ignoreCache: false});
      await browser.waitFor("window.vorpax.state === 'running'");
      assert.equal(await browser.evaluate("crossOriginIsolated"), true);
      const offline = await firstFrame(browser);
      console.log(
          `first frame: ${online} ms after navigation, ${offline} ms after an offline reload`);
      const {rows} = await playShortGame(browser);
      assert.equal(rows.length, 4);
      const errors = browser.console.filter((entry) => entry.type === "exception");
      assert.deepEqual(errors, [], "the page threw");
    });

// A copy of the published folder with index.html changed, and its service
// worker written anew as the build writes it, which also clears out what an
// earlier build left (a file the page no longer has, a folder).
function changedCopy(from, marker) {
  const dir = mkdtempSync(join(tmpdir(), "vorpax-site-"));
  cpSync(from, dir, {recursive: true});
  const index = join(dir, "index.html");
  writeFileSync(index, readFileSync(index, "utf8").replace("<title>", `<!-- ${marker} --><title>`));
  writeFileSync(join(dir, "vorpax-isolation.js"), "// an earlier build's\n");
  mkdirSync(join(dir, "CMakeFiles"));
  const page = join(sourceDir, "src/web/page");
  const run = spawnSync(
      "cmake",
      [
        `-DSITE=${dir}`, `-DFILES=${PAGE_FILES.join(",")}`,
        `-DTEMPLATE=${join(page, SERVICE_WORKER)}`, "-P", join(page, "site_worker.cmake")
      ],
      {encoding: "utf8"});
  assert.equal(run.status, 0, `site_worker.cmake failed: ${run.stderr}`);
  assert.deepEqual(readdirSync(dir).sort(), [...PAGE_FILES, SERVICE_WORKER].sort());
  return dir;
}

test("a changed page replaces the kept one at the next visit", {timeout: 90000}, async (t) => {
  const dir = mkdtempSync(join(tmpdir(), "vorpax-site-"));
  cpSync(webDir(), dir, {recursive: true});
  const server = await startServer({dir});
  const browser = await Browser.launch();
  let changed = null;
  t.after(async () => {
    await browser.close();
    await server.stop();
    rmSync(dir, {recursive: true, force: true});
    if (changed) rmSync(changed, {recursive: true, force: true});
  });
  const before = workerList(dir).version;
  await browser.goto(server.url);
  await waitUntilKept(browser, before);

  // The server's folder becomes the changed one, file by file.
  changed = changedCopy(dir, "a new version");
  const after = workerList(changed).version;
  assert.notEqual(after, before, "the service worker's version did not change with index.html");
  for (const name of readdirSync(changed)) cpSync(join(changed, name), join(dir, name));
  assert.equal(
      statSync(join(dir, SERVICE_WORKER)).size, statSync(join(changed, SERVICE_WORKER)).size);

  // This visit is still answered from the old cache while the browser finds
  // the new worker, which keeps the new files and drops the old ones.
  await browser.reload({ignoreCache: false});
  await waitUntilKept(browser, after);
  await browser.reload({ignoreCache: false});
  await browser.waitFor("window.vorpax.state === 'running'");
  assert.match(await browser.evaluate("document.documentElement.outerHTML"), /a new version/);
});
