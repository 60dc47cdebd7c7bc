// Serves the web page's published folder (build-web/site/ by default) on this
// machine, with the two headers that make the page cross-origin isolated,
// which the program's shared memory needs.
//
//   node scripts/serve-web.mjs [--dir DIR] [--port N] [--host H] [--no-isolation] [--api URL]
//
// --port 0 takes a free port. The address is printed as the first line:
// "vorpax is served on http://127.0.0.1:8080/". --no-isolation leaves the
// headers out (to see the page's notice). Only files inside DIR are served,
// read-only; nothing else of the machine is reachable.
//
// As a web host does: a folder's address without its trailing slash is
// redirected to the one with it; /favicon.ico is the page's icon when the
// folder has no favicon.ico of its own; every file goes with an ETag and a
// Last-Modified date, and a request that already has it (If-None-Match,
// If-Modified-Since) is answered 304 without a body; text and WebAssembly go
// gzip-compressed to a browser that accepts it.
//
// --api URL passes the requests under /api/ to the world table's server
// (vorpax-scores) at URL, and the folder's index.html goes out naming it
// (<meta name="vorpax-world" content="api/">), so that the page finds it on
// its own origin.
import {readFile, realpath, stat} from "node:fs/promises";
import {createServer, request as httpRequest} from "node:http";
import {extname, resolve, sep} from "node:path";
import {promisify} from "node:util";
import {gzip} from "node:zlib";

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".json": "application/json",
  ".webmanifest": "application/manifest+json",
  ".png": "image/png",
  ".ico": "image/x-icon",
  ".svg": "image/svg+xml",
  ".gz": "application/octet-stream",
};
// What gzip makes smaller: not PNGs or files gzipped already.
const compressible = new Set([".html", ".js", ".mjs", ".wasm", ".json", ".webmanifest", ".svg"]);
// The icon that stands in for /favicon.ico.
const FAVICON_STAND_IN = "vorpax-192.png";

function options(argv) {
  const result = {dir: "build-web/site", port: 8080, host: "127.0.0.1", isolation: true, api: null};
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${arg} needs a value`);
      return argv[++i];
    };
    if (arg === "--dir")
      result.dir = value();
    else if (arg === "--port")
      result.port = Number(value());
    else if (arg === "--host")
      result.host = value();
    else if (arg === "--no-isolation")
      result.isolation = false;
    else if (arg === "--api")
      result.api = new URL(value());
    else
      throw new Error(`unknown option ${arg}`);
  }
  if (!Number.isInteger(result.port) || result.port < 0 || result.port > 65535) {
    throw new Error("--port takes a number from 0 to 65535");
  }
  return result;
}

let settings;
try {
  settings = options(process.argv.slice(2));
} catch (error) {
  console.error(`serve-web: ${error.message}`);
  console.error(
      "usage: node scripts/serve-web.mjs [--dir DIR] [--port N] [--host H] [--no-isolation] " +
      "[--api URL]");
  process.exit(2);
}

let root;
try {
  root = await realpath(resolve(settings.dir));
  if (!(await stat(root)).isDirectory()) throw new Error("not a folder");
} catch {
  console.error(`serve-web: ${settings.dir} is no folder (build the page with ./play --web)`);
  process.exit(1);
}

// What a request's path names inside the folder: {file, stats} for a plain
// file, {folder: true} for a folder, or null when it lies outside the folder
// or there is nothing there.
async function entryOf(path) {
  try {
    const real = await realpath(resolve(root, "." + path));
    if (real !== root && !real.startsWith(root + sep)) return null;
    const stats = await stat(real);
    if (stats.isDirectory()) return {folder: true};
    return stats.isFile() ? {file: real, stats} : null;
  } catch {
    return null;
  }
}

// What to answer for a request's path: {file, stats}, {redirect: location},
// or null (not found).
async function lookUp(urlPath) {
  const [pathPart, query = null] = urlPath.split("#")[0].split(/\?(.*)/s);
  let path;
  try {
    path = decodeURIComponent(pathPart);
  } catch {
    return null;
  }
  // "//host/" would read as another host's address in a redirect.
  if (path.includes("\0") || !path.startsWith("/") || path.startsWith("//")) return null;
  const entry = await entryOf(path.endsWith("/") ? path + "index.html" : path);
  if (entry?.folder) {
    // Relative addresses in the folder's index.html resolve against the address with the slash.
    return path.endsWith("/") ? null :
                                {redirect: pathPart + "/" + (query === null ? "" : "?" + query)};
  }
  if (!entry && path === "/favicon.ico") return entryOf("/" + FAVICON_STAND_IN);
  return entry;
}

// The validator of a file's version, and of its gzip-compressed form.
function etagOf(stats, gzipped, world) {
  const version = `${stats.size.toString(16)}-${Math.floor(stats.mtimeMs).toString(16)}` +
      (world ? "-world" : "");
  return gzipped ? `"${version}-gz"` : `"${version}"`;
}

function acceptsGzip(request) {
  return (request.headers["accept-encoding"] || "")
      .split(",")
      .some((coding) => /^\s*gzip\s*(;\s*q=(1(\.0*)?|0?\.\d*[1-9]\d*)\s*)?$/i.test(coding));
}

// Whether the browser's copy is this version: If-None-Match, else If-Modified-Since.
function fresh(request, etag, stats) {
  const tags = request.headers["if-none-match"];
  if (tags !== undefined) {
    return tags.trim() === "*" ||
        tags.split(",").some((tag) => tag.trim().replace(/^W\//, "") === etag);
  }
  const since = Date.parse(request.headers["if-modified-since"] || "");
  return !Number.isNaN(since) && Math.floor(stats.mtimeMs / 1000) * 1000 <= since;
}

// A file's bytes as they are served: the folder's index.html names the world
// table's server when there is one.
const WORLD_META = "<meta name=\"vorpax-world\" content=\"api/\">\n";
function namesWorld(file) {
  return settings.api !== null && file === resolve(root, "index.html");
}
async function bodyOf(file) {
  const bytes = await readFile(file);
  if (!namesWorld(file)) return bytes;
  const text = bytes.toString("utf8");
  const at = text.indexOf("</head>");
  return Buffer.from(at < 0 ? text : text.slice(0, at) + WORLD_META + text.slice(at), "utf8");
}

// Compressed bodies, kept by their validator while the file stays as it is.
const gzipped = new Map();
const compress = promisify(gzip);
async function gzippedBody(file, etag) {
  let body = gzipped.get(file);
  if (body?.etag !== etag) {
    body = {etag, bytes: await compress(await bodyOf(file))};
    gzipped.set(file, body);
  }
  return body.bytes;
}

// A request under /api/ passed to the world table's server and its answer
// passed back; the client's address goes along in X-Forwarded-For.
function passToApi(request, response) {
  const target = new URL(request.url, settings.api);
  const headers = {...request.headers, host: target.host};
  headers["x-forwarded-for"] = request.socket.remoteAddress;
  const upstream = httpRequest(target, {method: request.method, headers}, (answer) => {
    response.writeHead(answer.statusCode, answer.headers);
    answer.pipe(response);
  });
  upstream.on("error", () => {
    if (response.headersSent) return response.destroy();
    response.writeHead(502, {"Content-Type": "text/plain; charset=utf-8"});
    response.end("the world table's server does not answer\n");
  });
  request.pipe(upstream);
}

const server = createServer(async (request, response) => {
  if (settings.api && (request.url || "").startsWith("/api/")) return passToApi(request, response);
  const headers = {"Cache-Control": "no-cache", "X-Content-Type-Options": "nosniff"};
  if (settings.isolation) {
    headers["Cross-Origin-Opener-Policy"] = "same-origin";
    headers["Cross-Origin-Embedder-Policy"] = "require-corp";
    headers["Cross-Origin-Resource-Policy"] = "same-origin";
  }
  if (request.method !== "GET" && request.method !== "HEAD") {
    response.writeHead(405, {...headers, Allow: "GET, HEAD"});
    response.end();
    return;
  }
  const found = await lookUp(request.url || "/");
  if (found?.redirect) {
    response.writeHead(301, {...headers, Location: found.redirect});
    response.end();
    return;
  }
  if (!found) {
    response.writeHead(404, {...headers, "Content-Type": "text/plain; charset=utf-8"});
    response.end("Not found\n");
    return;
  }
  const {file, stats} = found;
  const type = extname(file);
  const compressed = compressible.has(type) && acceptsGzip(request);
  const etag = etagOf(stats, compressed, namesWorld(file));
  const fileHeaders = {
    ...headers,
    "Content-Type": types[type] || "application/octet-stream",
    ETag: etag,
    "Last-Modified": new Date(stats.mtimeMs).toUTCString(),
  };
  if (compressible.has(type)) fileHeaders.Vary = "Accept-Encoding";
  if (fresh(request, etag, stats)) {
    response.writeHead(304, fileHeaders);
    response.end();
    return;
  }
  try {
    const body = compressed ? await gzippedBody(file, etag) : await bodyOf(file);
    if (compressed) fileHeaders["Content-Encoding"] = "gzip";
    response.writeHead(200, {...fileHeaders, "Content-Length": body.length});
    response.end(request.method === "HEAD" ? undefined : body);
  } catch {
    response.writeHead(500, headers);
    response.end();
  }
});

server.on("error", (error) => {
  console.error(`serve-web: ${error.message}`);
  process.exit(1);
});
server.listen(settings.port, settings.host, () => {
  const {port} = server.address();
  const host = settings.host.includes(":") ? `[${settings.host}]` : settings.host;
  console.log(`vorpax is served on http://${host}:${port}/`);
});
for (const signal of ["SIGINT", "SIGTERM"])
  process.on(signal, () => server.close(() => process.exit(0)));
