// The page's server (scripts/serve-web.mjs) as a web host: folders redirected
// to their address with the slash, the icon as /favicon.ico, validators and
// 304, gzip when asked, and nothing outside its folder. Each test serves a
// folder of its own on a free port.
//
//   node --test tests/web/serve_web_test.mjs   (CTest: WebServer.ActsAsAWebHost)
import assert from "node:assert/strict";
import {mkdirSync, mkdtempSync, rmSync, utimesSync, writeFileSync} from "node:fs";
import {request} from "node:http";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {test} from "node:test";
import {gunzipSync} from "node:zlib";

import {startServer} from "./page_server.mjs";

const INDEX = "<!doctype html><title>x</title>" +
    "<p>vorpax</p>".repeat(200);
const SCRIPT = "export const answer = 42;\n".repeat(100);
const ICON = Buffer.from("89504e470d0a1a0a0000000d49484452", "hex");

// A GET (or `method`) of the path on the server at `url`, with the headers given: status, headers
// and the body's bytes as sent (not decompressed).
function get(url, path, headers = {}, method = "GET") {
  return new Promise((resolve, reject) => {
    // The path as it is, not as URL would normalise it ("/../x" is "/x" to URL).
    const {hostname, port} = new URL(url);
    const req = request({host: hostname, port, path, method, headers}, (response) => {
      const chunks = [];
      response.on("data", (chunk) => chunks.push(chunk));
      response.on("end", () => resolve({
                           status: response.statusCode,
                           headers: response.headers,
                           body: Buffer.concat(chunks)
                         }));
    });
    req.on("error", reject);
    req.end();
  });
}

// Serves a new folder holding the files (a name: its content); `under` names
// the folder inside it to serve instead.
async function serve(t, files, {under = ".", api = null} = {}) {
  const dir = mkdtempSync(join(tmpdir(), "vorpax-serve-"));
  for (const [name, content] of Object.entries(files)) {
    mkdirSync(join(dir, name, ".."), {recursive: true});
    writeFileSync(join(dir, name), content);
  }
  const server = await startServer({dir: join(dir, under), api});
  t.after(async () => {
    await server.stop();
    rmSync(dir, {recursive: true, force: true});
  });
  return {url: server.url, dir};
}

test("a folder's address without its slash is redirected to the one with it", async (t) => {
  const {url} = await serve(t, {"index.html": INDEX, "games/vorpax/index.html": INDEX});
  const cases = [
    ["/games", 301, "/games/"], ["/games/vorpax", 301, "/games/vorpax/"],
    ["/games/vorpax?seed=1", 301, "/games/vorpax/?seed=1"], ["/games/vorpax/", 200, undefined],
    ["/games/", 404, undefined],                         // a folder without index.html
    ["/", 200, undefined], ["//games", 404, undefined],  // no redirect to another host
  ];
  for (const [path, status, location] of cases) {
    const answer = await get(url, path);
    assert.equal(answer.status, status, path);
    assert.equal(answer.headers.location, location, path);
  }
  // The isolation headers go with every answer, redirects too.
  const redirect = await get(url, "/games");
  assert.equal(redirect.headers["cross-origin-embedder-policy"], "require-corp");
});

test("/favicon.ico is the page's icon unless the folder has one of its own", async (t) => {
  const page = await serve(t, {"index.html": INDEX, "vorpax-192.png": ICON});
  const icon = await get(page.url, "/favicon.ico");
  assert.equal(icon.status, 200);
  assert.equal(icon.headers["content-type"], "image/png");
  assert.deepEqual(icon.body, ICON);

  const own = await serve(t, {"vorpax-192.png": ICON, "favicon.ico": "an icon"});
  const answer = await get(own.url, "/favicon.ico");
  assert.equal(answer.headers["content-type"], "image/x-icon");
  assert.equal(answer.body.toString(), "an icon");

  const none = await serve(t, {"index.html": INDEX});
  assert.equal((await get(none.url, "/favicon.ico")).status, 404);
});

test("a file's validators are answered 304 until it changes", async (t) => {
  const {url, dir} = await serve(t, {"index.html": INDEX, "vorpax.js": SCRIPT});
  const first = await get(url, "/vorpax.js");
  const {etag} = first.headers;
  const lastModified = first.headers["last-modified"];
  assert.match(etag, /^"[^"]+"$/);
  assert.ok(!Number.isNaN(Date.parse(lastModified)), `Last-Modified: ${lastModified}`);
  const cases = [
    [{"If-None-Match": etag}, 304],
    [{"If-None-Match": `"stale", W/${etag}`}, 304],
    [{"If-None-Match": `"stale"`}, 200],
    [{"If-Modified-Since": lastModified}, 304],
    [{"If-Modified-Since": new Date(Date.parse(lastModified) - 1000).toUTCString()}, 200],
    // If-None-Match decides when both are sent.
    [{"If-None-Match": `"stale"`, "If-Modified-Since": lastModified}, 200],
  ];
  for (const [headers, status] of cases) {
    const answer = await get(url, "/vorpax.js", headers);
    assert.equal(answer.status, status, JSON.stringify(headers));
    assert.equal(answer.body.length, status === 304 ? 0 : SCRIPT.length, JSON.stringify(headers));
    assert.equal(answer.headers.etag, etag);
  }
  // Another version of the file: the old validators no longer hold.
  writeFileSync(join(dir, "vorpax.js"), SCRIPT + "// more\n");
  const later = new Date(Date.parse(lastModified) + 5000);
  utimesSync(join(dir, "vorpax.js"), later, later);
  const changed = await get(url, "/vorpax.js", {"If-None-Match": etag});
  assert.equal(changed.status, 200);
  assert.notEqual(changed.headers.etag, etag);
  assert.equal((await get(url, "/vorpax.js", {"If-Modified-Since": lastModified})).status, 200);
});

test("text and WebAssembly go gzipped to a browser that takes gzip", async (t) => {
  const wasm = Buffer.alloc(4096, 7);
  const {url} = await serve(t, {
    "index.html": INDEX,
    "vorpax.js": SCRIPT,
    "vorpax.wasm": wasm,
    "vorpax-192.png": ICON,
    "font.psf.gz": "already gzipped"
  });
  const cases = [
    ["/", "gzip, deflate, br", true, INDEX],
    ["/vorpax.js", "br;q=1.0, gzip;q=0.8", true, SCRIPT],
    ["/vorpax.wasm", "gzip", true, wasm],
    ["/vorpax.js", "", false, SCRIPT],
    ["/vorpax.js", "deflate, br", false, SCRIPT],
    ["/vorpax.js", "gzip;q=0", false, SCRIPT],
    ["/vorpax-192.png", "gzip", false, ICON],
    ["/font.psf.gz", "gzip", false, "already gzipped"],
  ];
  const etags = new Map();
  for (const [path, accepted, gzipped, content] of cases) {
    const what = `${path} for "${accepted}"`;
    const answer = await get(url, path, accepted ? {"Accept-Encoding": accepted} : {});
    assert.equal(answer.status, 200, what);
    assert.equal(answer.headers["content-encoding"], gzipped ? "gzip" : undefined, what);
    assert.equal(Number(answer.headers["content-length"]), answer.body.length, what);
    const body = gzipped ? gunzipSync(answer.body) : answer.body;
    assert.deepEqual(body, Buffer.from(content), what);
    if (gzipped) assert.ok(answer.body.length < body.length, `${what} is no smaller`);
    // The two forms are two versions to a cache: each has its own validator.
    etags.set(`${path} ${gzipped}`, answer.headers.etag);
  }
  assert.notEqual(etags.get("/vorpax.js true"), etags.get("/vorpax.js false"));
  const head = await get(url, "/vorpax.js", {"Accept-Encoding": "gzip"}, "HEAD");
  assert.equal(head.headers["content-encoding"], "gzip");
  assert.equal(head.body.length, 0);
  assert.equal(head.headers.vary, "Accept-Encoding");
});

test("nothing outside the folder is served", async (t) => {
  const {url} = await serve(t, {"site/index.html": INDEX, "secret.txt": "secret"}, {under: "site"});
  for (const path of ["/../secret.txt", "/%2e%2e/secret.txt", "/..%2fsecret.txt", "/%00"]) {
    const answer = await get(url, path);
    assert.equal(answer.status, 404, path);
    assert.ok(!answer.body.toString().includes("secret"), path);
  }
  assert.equal((await get(url, "/index.html")).status, 200);
});

test("the index names the world table's server only when one is passed /api/", async (t) => {
  const page = "<!doctype html><html><head><title>x</title></head><body></body></html>";
  const world = "<meta name=\"vorpax-world\" content=\"api/\">\n";
  const named = page.replace("</head>", world + "</head>");
  for (const [api, expected] of [[null, page], ["http://127.0.0.1:9/", named]]) {
    const {url} = await serve(t, {"index.html": page, "other.html": page}, {api});
    for (const accepted of ["", "gzip"]) {
      const what = `index for "${accepted}" with ${api}`;
      const answer = await get(url, "/", accepted ? {"Accept-Encoding": accepted} : {});
      assert.equal(answer.status, 200, what);
      const body = accepted ? gunzipSync(answer.body) : answer.body;
      assert.equal(body.toString("utf8"), expected, what);
    }
    // Only the folder's own index: any other page goes as it is.
    assert.equal((await get(url, "/other.html")).body.toString("utf8"), page);
  }
});
