// The page's server (scripts/serve-web.mjs) started for a test or a benchmark
// on a free port; stop() ends it and waits until it has gone.
import {spawn} from "node:child_process";
import {existsSync} from "node:fs";
import {dirname, join, resolve} from "node:path";
import {fileURLToPath} from "node:url";

export const sourceDir = resolve(dirname(fileURLToPath(import.meta.url)), "../..");

// The folders the tests take: $VORPAX_WEB_DIR (the web preset's build-web/)
// and $VORPAX_BUILD_DIR (the native build/, for vorpax-headless).
export function webDir() {
  const dir = process.env.VORPAX_WEB_DIR || join(sourceDir, "build-web");
  const files = [
    "index.html", "vorpax-page.js", "vorpax-worker.js", "vorpax-protocol.js", "vorpax.js",
    "vorpax.wasm", "font.psf.gz"
  ];
  for (const file of files) {
    const path = join(dir, file);
    if (!existsSync(path)) {
      throw new Error(
          `${path} is missing: build the page (cmake --preset web && cmake --build --preset web)`);
    }
  }
  return dir;
}

export function buildDir() {
  return process.env.VORPAX_BUILD_DIR || join(sourceDir, "build");
}

// The servers still running: killed when this process exits, however it does.
const running = new Set();
process.on("exit", () => {
  for (const child of running) child.kill("SIGKILL");
});

// `api`: the world table's server that /api/ is passed to.
export async function startServer({dir = webDir(), isolation = true, api = null} = {}) {
  const args = [join(sourceDir, "scripts/serve-web.mjs"), "--dir", dir, "--port", "0"];
  if (!isolation) args.push("--no-isolation");
  if (api) args.push("--api", api);
  const child = spawn(process.execPath, args, {stdio: ["ignore", "pipe", "pipe"]});
  running.add(child);
  child.once("exit", () => running.delete(child));
  let errors = "";
  child.stderr.on("data", (data) => {
    errors += data;
  });
  const exited = new Promise((resolve) => child.once("exit", resolve));
  const url = await new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (data) => {
      out += data;
      const found = out.match(/^vorpax is served on (http:\S+)\n/);
      if (found) resolve(found[1]);
    });
    child.once("exit", (code) => reject(new Error(`serve-web ended (${code}): ${errors}`)));
  });
  return {
    url,
    // SIGTERM lets it close; SIGKILL when connections keep it open for long.
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      child.kill("SIGTERM");
      const timer = setTimeout(() => child.kill("SIGKILL"), 3000);
      await exited;
      clearTimeout(timer);
    },
  };
}
