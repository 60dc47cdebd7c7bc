// What the worklet's test and benchmark share: the page's files of the web
// build, vorpax-audio.js run under a stand-in for AudioWorkletGlobalScope,
// and a headless run's sound as the worker would send it.

import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import {fileURLToPath} from "node:url";
import vm from "node:vm";

const here = path.dirname(fileURLToPath(import.meta.url));
export const sourceDir = process.env.VORPAX_SOURCE_DIR ?? path.resolve(here, "../..");
export const buildDir = process.env.VORPAX_BUILD_DIR ?? path.join(sourceDir, "build");
// The page as the web build publishes it.
export const webDir =
    path.join(process.env.VORPAX_WEB_DIR ?? path.join(sourceDir, "build-web"), "site");

// A file of the web build; missing, it fails the test with what to do.
export function webFile(name) {
  const file = path.join(webDir, name);
  assert.ok(
      fs.existsSync(file),
      `${file} is missing: build the web page (cmake --preset web && cmake --build --preset web)`);
  return file;
}

export const kSampleRate = 44100;
export const kWaveUnitsPerSample = 1193180;  // audio/square_wave.h
export const kWaveUnitsPerStep = 2048 * 44100;

// A processor's own MessagePort as the test holds it: what the page would post
// is handed to its onmessage at once.
export function standInPort() {
  return {
    onmessage: null,
    closed: false,
    deliver(data) {
      this.onmessage({data});
    },
    postMessage(data) {
      this.deliver(data);
    },
    close() {
      this.closed = true;
    },
  };
}

// vorpax-audio.js evaluated in a scope of its own with what the browser's
// AudioWorkletGlobalScope gives it: AudioWorkletProcessor (whose port is a
// stand-in), registerProcessor and sampleRate. Returns the scope (its
// top-level functions are reachable there) and the registered processors.
export function loadWorklet(file = webFile("vorpax-audio.js")) {
  const processors = new Map();
  class AudioWorkletProcessor {
    constructor() {
      this.port = standInPort();
    }
  }
  const scope = vm.createContext({
    AudioWorkletProcessor,
    registerProcessor(name, processor) {
      assert.ok(!processors.has(name), `${name} registered twice`);
      processors.set(name, processor);
    },
    sampleRate: kSampleRate,
    currentFrame: 0,
    currentTime: 0,
  });
  vm.runInContext(fs.readFileSync(file, "utf8"), scope, {filename: file});
  return {scope, processors};
}

// A headless run of a script: its sound log and the samples of its WAV export.
export function headlessRun(script) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "vorpax-worklet-"));
  try {
    const driver = path.join(buildDir, "vorpax-headless");
    assert.ok(fs.existsSync(driver), `${driver} is missing: build the default preset`);
    try {
      execFileSync(
          driver,
          ["--script", path.join(sourceDir, script), "--sound", "sound.log", "--wav", "run.wav"],
          {cwd: dir, stdio: "pipe"});
    } catch (error) {
      assert.equal(error.status, 3, `vorpax-headless failed: ${error.stderr}`);  // keys ran out
    }
    const log = fs.readFileSync(path.join(dir, "sound.log"), "utf8");
    return {log, samples: wavSamples(fs.readFileSync(path.join(dir, "run.wav")))};
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

// The 16-bit samples of a mono 44 100 Hz WAV file.
export function wavSamples(bytes) {
  assert.equal(bytes.toString("latin1", 0, 4), "RIFF");
  assert.equal(bytes.toString("latin1", 8, 12), "WAVE");
  let at = 12;
  let format = null;
  while (at + 8 <= bytes.length) {
    const id = bytes.toString("latin1", at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    if (id === "fmt ") {
      format = {
        channels: bytes.readUInt16LE(at + 10),
        rate: bytes.readUInt32LE(at + 12),
        bits: bytes.readUInt16LE(at + 22)
      };
    } else if (id === "data") {
      assert.deepEqual(format, {channels: 1, rate: kSampleRate, bits: 16});
      const samples = new Int16Array(size / 2);
      for (let i = 0; i < samples.length; i++) samples[i] = bytes.readInt16LE(at + 8 + 2 * i);
      return samples;
    }
    at += 8 + size;
  }
  assert.fail("no data chunk");
}

// The beep of the page's speaker (audio/beeping_speaker.h): a tone of this
// divisor and its end this many steps later, both sent at the bell's step.
export const kBeepDivisor = 1331;
export const kBeepSteps = 117;

// The worker's messages {kind, step, divisor} for a sound log (headless/headless.h: `tone
// STEP DIVISOR STEPS`, `beep STEP`, `stop STEP`), each with `sent`, the step
// at which the worker posts it. The log leaves out the speaker's going off at
// the end of the tone queue: it comes at a tone's end when no tone follows then.
export function workerMessages(log) {
  const entries = log.trim().split("\n").map((line) => line.split(" "));
  const messages = [];
  entries.forEach(([kind, ...fields], i) => {
    const step = Number(fields[0]);
    if (kind === "tone") {
      messages.push({kind: 0, step, divisor: Number(fields[1]), sent: step});
      const end = step + Number(fields[2]);
      const next = entries[i + 1];
      const takenOver = next &&
          ((next[0] === "tone" && Number(next[1]) === end) ||
           (next[0] === "stop" && Number(next[1]) <= end));
      if (!takenOver) messages.push({kind: 1, step: end, divisor: 0, sent: end});
    } else if (kind === "beep") {
      messages.push({kind: 0, step, divisor: kBeepDivisor, sent: step});
      messages.push({kind: 1, step: step + kBeepSteps, divisor: 0, sent: step});
    } else if (kind === "stop") {
      messages.push({kind: 1, step, divisor: 0, sent: step});
    } else {
      assert.fail(`a sound log line of no known kind: ${kind}`);
    }
  });
  return messages;
}

// Runs the speaker's wasm exports (as vorpax-audio.js instantiates them) as
// the worklet would: `frames` a render call, each message taken before the
// first call that starts at or after its arrival (in wave units of audio time,
// given by `arrival(message, index)`), for `total` samples. Returns them as
// the worklet's floats.
export function renderRun(speaker, messages, arrival, total, frames = 128) {
  const out = new Float32Array(Math.ceil(total / frames) * frames);
  let next = 0;
  for (let at = 0; at < out.length; at += frames) {
    while (next < messages.length && arrival(messages[next], next) <= at * kWaveUnitsPerSample) {
      const m = messages[next++];
      speaker.vorpaxAudioEvent(m.kind, m.step, m.divisor);
    }
    const pointer = speaker.vorpaxAudioRender(frames);
    out.set(new Float32Array(speaker.memory.buffer, pointer, frames), at);
  }
  return out;
}
