// The page's speaker on Node.js: the time of one process() call of
// vorpax-audio.js's processor (128 frames, 2.9 ms of audio), for silence, a
// high tone (the most edges a sample) and a whole game's tones, and the size
// of vorpax-audio.wasm. Needs the web build (build-web/) and, for the game,
// build/vorpax-headless. Run: node bench/audio_worklet_bench.mjs

import fs from "node:fs";

import {
  headlessRun,
  loadWorklet,
  standInPort,
  webFile,
  workerMessages,
} from "../tests/web/audio_worklet_support.mjs";

const kFrames = 128;
const kBudgetNs = (kFrames / 44100) * 1e9;

const wasm = fs.readFileSync(webFile("vorpax-audio.wasm"));
const {processors} = loadWorklet();
const Speaker = processors.get("vorpax-speaker");

function newProcessor() {
  const bytes = wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength);
  const processor = new Speaker({processorOptions: {wasm: bytes, bufferFrames: 0}});
  const events = standInPort();
  processor.port.deliver({events});
  return {processor, events};
}

// Calls process() `calls` times, giving each message before the call its step reaches.
function timeCalls(name, messages, calls) {
  const {processor, events} = newProcessor();
  const outputs = [[new Float32Array(kFrames)]];
  const sent = (m) => m.sent ?? m.step;
  const first = messages.length ? sent(messages[0]) : 0;
  const stepsPerCall = kFrames / (44100 * 2048 / 1193180);
  let next = 0;
  for (let i = 0; i < 2000; i++) processor.process([], outputs, {});  // warm up, silent
  const start = process.hrtime.bigint();
  for (let call = 0; call < calls; call++) {
    while (next < messages.length && sent(messages[next]) - first <= call * stepsPerCall) {
      events.deliver(messages[next++]);
    }
    processor.process([], outputs, {});
  }
  const ns = Number(process.hrtime.bigint() - start) / calls;
  console.log(
      `${name.padEnd(28)} ${ns.toFixed(0).padStart(6)} ns a call, ` +
      `${(100 * ns / kBudgetNs).toFixed(3)} % of its 2.9 ms`);
}

console.log(`vorpax-audio.wasm: ${wasm.length} bytes`);
timeCalls("silence", [], 200000);
timeCalls("a tone of divisor 100", [{kind: 0, step: 0, divisor: 100}], 200000);
const game = workerMessages(headlessRun("tests/e2e/scripts/ranking_game.txt").log);
timeCalls(`a game (${game.length} messages)`, game, 68000);
