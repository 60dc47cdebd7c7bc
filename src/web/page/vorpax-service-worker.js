// The page's service worker, which does two things:
// - It keeps the page's files, so that the page starts and plays without a
//   network once it has been opened. The build writes the list of files and a
//   hash of them into this script (site_worker.cmake): when one of them
//   changes, so does this script, and the browser installs it anew, which
//   fetches them all into a cache named by the new hash and drops the old one.
// - For hosts that cannot send headers of their own, it serves every answer
//   with the two headers that make the page cross-origin isolated (and says
//   that each may be embedded in it). The page installs it when it finds
//   itself not isolated, and reloads once.
"use strict";

const FILES = "@FILES@".split(",");
const VERSION = "@VERSION@";
const CACHE_PREFIX = "vorpax-";
const CACHE = CACHE_PREFIX + VERSION;
// The folder the page is published in, which the worker's scope is.
const FOLDER = new URL("./", self.location.href);
const KEPT = new Set(FILES.map((file) => new URL(file, FOLDER).href));
const INDEX = new URL("index.html", FOLDER).href;

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // Asked of the server again rather than taken from the browser's cache
    // unchecked, so that the files are those this version names.
    await cache.addAll([...KEPT].map((url) => new Request(url, {cache: "no-cache"})));
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(CACHE_PREFIX) && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// The kept answer for a request, or null when the page keeps no such file:
// the folder's own address is its index.html, and a query (or fragment)
// changes nothing.
async function keptAnswer(request) {
  if (request.method !== "GET") return null;
  const url = new URL(request.url);
  url.search = "";
  url.hash = "";
  const key = url.href === FOLDER.href ? INDEX : url.href;
  if (!KEPT.has(key)) return null;
  const cache = await caches.open(CACHE);
  return (await cache.match(key)) ?? null;
}

function isolated(response) {
  if (response.status === 0 || response.type === "opaqueredirect") return response;
  const headers = new Headers(response.headers);
  headers.set("Cross-Origin-Opener-Policy", "same-origin");
  headers.set("Cross-Origin-Embedder-Policy", "require-corp");
  headers.set("Cross-Origin-Resource-Policy", "same-origin");
  return new Response(response.body, {
    status: response.status,
    statusText: response.statusText,
    headers,
  });
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (new URL(request.url).origin !== self.location.origin) return;
  if (request.cache === "only-if-cached" && request.mode !== "same-origin") return;
  event.respondWith(
      (async () => isolated((await keptAnswer(request)) ?? (await fetch(request))))());
});
