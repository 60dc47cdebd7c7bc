// Serves the web page's folder (build-web/ by default) on this machine, with
// the two headers that make the page cross-origin isolated, which the
// program's shared memory needs.
//
//   node scripts/serve-web.mjs [--dir DIR] [--port N] [--host H] [--no-isolation] [--api URL]
//
// --port 0 takes a free port. The address is printed as the first line:
// "vorpax is served on http://127.0.0.1:8080/". --no-isolation leaves the
// headers out (to see the page's notice). Only files inside DIR are served,
// read-only; nothing else of the machine is reachable. --api URL passes the
// requests under /api/ to the world table's server (vorpax-scores) at URL, so
// that the page finds it on its own origin.
import {readFile, realpath, stat} from "node:fs/promises";
import {createServer, request as httpRequest} from "node:http";
import {extname, resolve, sep} from "node:path";

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".json": "application/json",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".gz": "application/octet-stream",
};

function options(argv) {
  const result = {dir: "build-web", port: 8080, host: "127.0.0.1", isolation: true, api: null};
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

// The file for a request's path, or null when it lies outside the folder or
// is no plain file.
async function fileOf(urlPath) {
  let path;
  try {
    path = decodeURIComponent(urlPath.split("?")[0].split("#")[0]);
  } catch {
    return null;
  }
  if (path.includes("\0")) return null;
  if (path.endsWith("/")) path += "index.html";
  try {
    const real = await realpath(resolve(root, "." + path));
    if (real !== root && !real.startsWith(root + sep)) return null;
    if (!(await stat(real)).isFile()) return null;
    return real;
  } catch {
    return null;
  }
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
  const file = await fileOf(request.url || "/");
  if (!file) {
    response.writeHead(404, {...headers, "Content-Type": "text/plain; charset=utf-8"});
    response.end("Not found\n");
    return;
  }
  try {
    const body = await readFile(file);
    response.writeHead(200, {
      ...headers,
      "Content-Type": types[extname(file)] || "application/octet-stream",
      "Content-Length": body.length,
    });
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
