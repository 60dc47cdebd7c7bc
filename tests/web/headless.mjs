// The headless driver (build/vorpax-headless) as the page's tests use it: a
// key script run in a directory of its own, which is gone afterwards; its
// screen dumps and the score file it wrote come back.
import {spawnSync} from "node:child_process";
import {existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";

import {readPng} from "./png.mjs";
import {parseDump} from "./screen.mjs";

export function headlessPath(buildDir) {
  const path = join(buildDir, "vorpax-headless");
  if (!existsSync(path)) {
    throw new Error(`${path} is missing: build the native preset (cmake --build --preset default)`);
  }
  return path;
}

// Runs the script; `screens` names the dump files its screen lines write
// ("screen NAME"). Returns the exit code, the parsed dumps by name, the
// screen the run ended on ("end") and the score file's bytes (null when none
// was written).
export function runHeadless(buildDir, script, screens = []) {
  const program = headlessPath(buildDir);
  const dir = mkdtempSync(join(tmpdir(), "vorpax-web-headless-"));
  try {
    writeFileSync(join(dir, "keys.txt"), script);
    const run = spawnSync(
        program, ["--script", "keys.txt", "--screen", "end.txt"],
        {cwd: dir, encoding: "utf8", timeout: 60000});
    if (run.error) throw run.error;
    const dumps = {};
    for (const name of [...screens, "end.txt"]) {
      const file = join(dir, name);
      if (!existsSync(file)) throw new Error(`the headless run wrote no ${name}: ${run.stderr}`);
      dumps[name === "end.txt" ? "end" : name] = parseDump(readFileSync(file, "utf8"));
    }
    const scores = join(dir, "SKORAX.DAT");
    return {
      exitCode: run.status,
      dumps,
      scoreFile: existsSync(scores) ? readFileSync(scores) : null
    };
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

// The picture the headless driver draws of the screen the script ends on, at
// width x height (--png-size): the picture renderer's own pixels, 0xRRGGBB.
export function headlessPicture(buildDir, script, width, height) {
  const program = headlessPath(buildDir);
  const dir = mkdtempSync(join(tmpdir(), "vorpax-web-headless-"));
  try {
    writeFileSync(join(dir, "keys.txt"), script);
    const run = spawnSync(
        program, ["--script", "keys.txt", "--png", "end.png", "--png-size", `${width}x${height}`],
        {cwd: dir, encoding: "utf8", timeout: 60000});
    if (run.error) throw run.error;
    const file = join(dir, "end.png");
    if (!existsSync(file)) throw new Error(`the headless run wrote no picture: ${run.stderr}`);
    return readPng(readFileSync(file));
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}
