// The console and the game compiled for the browser give exactly what the
// native build gives: whole headless runs from the end-to-end scripts (every
// screen cell, tone and file byte, and the exit code), and the number parser
// and formatter over many generated answers.
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import {existsSync, readdirSync, readFileSync} from "node:fs";
import {createRequire} from "node:module";
import {join} from "node:path";
import {test} from "node:test";

const buildDir = process.env.VORPAX_BUILD_DIR;
const webDir = process.env.VORPAX_WEB_DIR;
const sourceDir = process.env.VORPAX_SOURCE_DIR;
const checkModule = join(webDir || "", "checks", "vorpax-web-check.js");
const nativeCheck = join(buildDir || "", "web_build_check");

function requireBuilds() {
  assert.ok(buildDir && webDir && sourceDir, "run through CTest (the build folders are not set)");
  assert.ok(
      existsSync(checkModule),
      `${checkModule} is missing: build the web preset (cmake --build --preset web)`);
  assert.ok(existsSync(nativeCheck), `${nativeCheck} is missing: build the default preset`);
}

async function webCheck() {
  const createWebCheck = createRequire(import.meta.url)(checkModule);
  // The module's own loader would fetch a path, which Node.js's fetch refuses.
  return createWebCheck({wasmBinary: readFileSync(checkModule.replace(/\.js$/, ".wasm"))});
}

// The bytes of a C string in the module's memory, as Latin-1 text (byte for
// byte, as the native output is read).
function cString(module, at) {
  const end = module.HEAPU8.indexOf(0, at);
  return Buffer.from(module.HEAPU8.subarray(at, end)).toString("latin1");
}

function webRun(module, script) {
  const bytes = Buffer.from(script, "latin1");
  const at = module._malloc(bytes.length + 1);
  module.HEAPU8.set(bytes, at);
  const text = cString(module, module._vorpaxCheckRun(at, bytes.length));
  module._free(at);
  return text;
}

// The scripts of the end-to-end tests, and short runs that end at each question.
function scripts() {
  const folder = join(sourceDir, "tests", "e2e", "scripts");
  const found = readdirSync(folder)
                    .filter((name) => name.endsWith(".txt"))
                    .map((name) => [name, readFileSync(join(folder, name), "latin1")]);
  found.push(["credits only", ""]);
  found.push([
    "a refused seed",
    "key Space\nkey Space\ntype n\nkey Enter\ntype BOB\nkey Enter\n" +
        "type 1E39\nkey Enter\ntype -0.000123\nkey Enter\n@6000 key F1\n"
  ]);
  return found;
}

test("whole runs give the native screens, sounds, files and exit codes", async () => {
  requireBuilds();
  const module = await webCheck();
  for (const [name, script] of scripts()) {
    const native = execFileSync(nativeCheck, ["run", "-"], {input: script}).toString("latin1");
    assert.match(native, /-- exit \d+ --/, `${name}: the native run ended`);
    assert.equal(webRun(module, script), native, `${name}: the web build differs`);
  }
});

test("numbers parse and print as natively", async () => {
  requireBuilds();
  const module = await webCheck();
  const count = 50000;
  const native = execFileSync(nativeCheck, ["numbers", String(count)], {
                   maxBuffer: 1 << 26
                 }).toString("latin1");
  const web = cString(module, module._vorpaxCheckNumbers(count));
  assert.equal(web.split("\n").length, count + 1);
  const accepted = native.split("\n").filter((line) => /\|0\|./.test(line)).length;
  assert.ok(accepted > count / 10, `enough answers are numbers (${accepted})`);
  assert.equal(web, native);
});
