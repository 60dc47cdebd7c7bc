// The page's speaker: vorpax-audio.wasm as vorpax-audio.js instantiates it
// sounds a whole headless run sample for sample as the run's WAV export;
// vorpax-audio.js's processor renders the events of its port; openSound sets
// it up. Run with `node --test` (CTest does) after the default and web builds.

import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import {test} from "node:test";
import {fileURLToPath, pathToFileURL} from "node:url";

import {
  headlessRun,
  kBeepSteps,
  kSampleRate,
  kWaveUnitsPerSample,
  kWaveUnitsPerStep,
  loadWorklet,
  renderRun,
  standInPort,
  webFile,
  workerMessages,
} from "./audio_worklet_support.mjs";

const kAmplitude = 5000;  // audio/sound_queue.h: kSpeakerAmplitude

// The WAV export's bell lasts 0.2 s exactly (export/wav.h), the page's beep
// 117 steps (200.8 ms): from the end of the one to the end of the other they
// differ, and only there. In wave units of the run's clock.
function beepTails(log) {
  const ticksPerStep = 2048;
  const bellTicks = 1193180 / 5;
  return log.trim().split("\n").filter((line) => line.startsWith("beep ")).map((line) => {
    const step = Number(line.split(" ")[1]);
    return {
      from: (step * ticksPerStep + bellTicks) * kSampleRate,
      to: (step + kBeepSteps) * kWaveUnitsPerStep
    };
  });
}

// A fixed sequence of pseudo-random numbers in [0, 1).
function randomSequence(seed) {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
}

test("the worklet sounds a whole run sample for sample as its WAV export", () => {
  const {scope} = loadWorklet();
  const bytes = fs.readFileSync(webFile("vorpax-audio.wasm"));
  const {log, samples: wav} = headlessRun("tests/e2e/scripts/ranking_game.txt");
  const messages = workerMessages(log);
  assert.ok(messages.length > 500, `only ${messages.length} messages: no run of tones`);
  assert.ok(wav.filter((s) => s !== 0).length > kSampleRate, "the export is nearly silent");
  const tails = beepTails(log);
  const first = messages[0];
  // The first event's place on the export's clock, and how far it lies past a
  // sample's start: the worklet's latency is made longer by that much, so that
  // its samples begin where the export's do, relative to the events.
  const place = first.step * kWaveUnitsPerStep;
  const fraction = place % kWaveUnitsPerSample;

  const arrivals = {
    // Each event comes when program time, running with the audio, reaches it.
    onTime: (m) => (m.sent - first.sent) * kWaveUnitsPerStep,
    // Relative to the first: up to 1/120 s early (the program runs ahead of
    // real time) or up to a browser's burst (1024 frames) late.
    jittered: (() => {
      const random = randomSequence(7);
      const jitters = messages.map(
          (m, i) =>
              i === 0 ? 0 : Math.round((-367 + random() * (367 + 1024)) * kWaveUnitsPerSample));
      return (m, i) => (m.sent - first.sent) * kWaveUnitsPerStep + jitters[i];
    })(),
  };
  for (const [name, arrival] of Object.entries(arrivals)) {
    const speaker = scope.instantiateSpeaker(bytes);
    speaker.vorpaxAudioOpen(0);
    const latency = speaker.vorpaxAudioLatency() + fraction;
    speaker.vorpaxAudioSetLatency(latency);
    // The worklet's sample i + offset begins where the export's sample i does.
    const offset = Math.round((latency - place) / kWaveUnitsPerSample);
    const heard = renderRun(speaker, messages, arrival, wav.length + Math.max(offset, 0));
    assert.equal(speaker.vorpaxAudioLateEvents(), 0, `${name}: late events`);
    assert.equal(speaker.vorpaxAudioDroppedEvents(), 0, `${name}: dropped events`);

    let compared = 0;
    for (let i = 0; i < wav.length; i++) {
      const unitsAt = i * kWaveUnitsPerSample;
      const tail = tails.find((t) => unitsAt + kWaveUnitsPerSample > t.from && unitsAt < t.to);
      if (tail) continue;
      const j = i + offset;
      const sample = j >= 0 ? heard[j] * 32768 : 0;
      if (sample !== wav[i]) {
        assert.fail(
            `${name}: sample ${i} (${(i / kSampleRate).toFixed(4)} s) is ${sample} in ` +
            `the worklet, ${wav[i]} in the export`);
      }
      compared++;
    }
    assert.ok(compared > wav.length - 100 * tails.length, `${name}: too few samples compared`);
    // In each tail the export is silent and the worklet still beeps.
    for (const t of tails) {
      const start = Math.ceil(t.from / kWaveUnitsPerSample);
      const end = Math.floor(t.to / kWaveUnitsPerSample);
      assert.ok(end > start);
      for (let i = start; i < end; i++) assert.equal(wav[i], 0, `${name}: export at ${i}`);
      const beep = heard.subarray(start + offset, end + offset);
      assert.ok(beep.some((s) => s !== 0), `${name}: no beep at ${start}`);
    }
  }
});

// The processor of vorpax-audio.js, with a stand-in for its scope and ports.
function makeProcessor(processors, bufferFrames = 0) {
  const Speaker = processors.get("vorpax-speaker");
  assert.ok(Speaker, "vorpax-audio.js registers no vorpax-speaker");
  const bytes = fs.readFileSync(webFile("vorpax-audio.wasm"));
  const wasm = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  return new Speaker({processorOptions: {wasm, bufferFrames}});
}

function processCalls(processor, calls) {
  const heard = [];
  const results = [];
  for (let i = 0; i < calls; i++) {
    const outputs = [[new Float32Array(128)]];
    results.push(processor.process([], outputs, {}));
    heard.push(...outputs[0][0]);
  }
  return {heard, results};
}

test("the worklet file registers a processor that renders the events of its port", () => {
  const {scope, processors} = loadWorklet();
  const processor = makeProcessor(processors);
  const events = standInPort();
  processor.port.deliver({events});
  const sent = [
    {kind: 0, step: 1000, divisor: 3977}, {kind: 0, step: 1007, divisor: 2000},
    {kind: 1, step: 1014, divisor: 0}
  ];
  for (const m of sent) events.deliver(m);
  const {heard, results} = processCalls(processor, 40);
  assert.ok(results.every((r) => r === true));

  // The same messages given to the module straight away.
  const direct = scope.instantiateSpeaker(fs.readFileSync(webFile("vorpax-audio.wasm")));
  direct.vorpaxAudioOpen(0);
  for (const m of sent) direct.vorpaxAudioEvent(m.kind, m.step, m.divisor);
  const wanted = renderRun(direct, [], () => 0, heard.length);
  assert.deepEqual(heard, Array.from(wanted));
  // From silence the wave starts high on the sample one latency ahead, and
  // it ends 14 steps later.
  const latency = direct.vorpaxAudioLatency() / kWaveUnitsPerSample;
  assert.equal(heard.findIndex((s) => s !== 0), latency);
  assert.equal(heard[latency] * 32768, kAmplitude);
  const end = latency + (14 * kWaveUnitsPerStep) / kWaveUnitsPerSample;
  assert.equal(heard.findLastIndex((s) => s !== 0), Math.floor(end));

  processor.port.deliver({close: true});
  assert.ok(events.closed, "the events port stays open");
  assert.equal(processCalls(processor, 1).results[0], false);
});

test("openSound opens a 44 100 Hz context with the worklet and closes it", async () => {
  const {processors} = loadWorklet();
  const made = {contexts: [], nodes: [], fetched: []};
  class StandInContext {
    constructor(options) {
      this.sampleRate = options.sampleRate;
      this.baseLatency = 0.05;  // 2205 frames: more than a burst
      this.state = "suspended";
      this.destination = {name: "destination"};
      this.modules = [];
      this.audioWorklet = {
        addModule: async (url) => {
          this.modules.push(String(url));
        }
      };
      made.contexts.push(this);
    }
    async resume() {
      this.state = "running";
    }
    async close() {
      this.state = "closed";
    }
  }
  class StandInNode {
    constructor(context, name, options) {
      assert.ok(context.modules.length > 0, "the node was made before the module was added");
      this.options = options;
      this.processor = new (processors.get(name))(options);
      // The node's port and the processor's are the two ends of one channel.
      this.port = {postMessage: (data) => this.processor.port.deliver(data)};
      this.connected = [];
      made.nodes.push(this);
    }
    connect(destination) {
      this.connected.push(destination);
    }
    disconnect() {
      this.connected = [];
    }
  }
  const saved = {
    AudioContext: globalThis.AudioContext,
    AudioWorkletNode: globalThis.AudioWorkletNode,
    fetch: globalThis.fetch
  };
  Object.assign(globalThis, {
    AudioContext: StandInContext,
    AudioWorkletNode: StandInNode,
    fetch: async (url) => {
      made.fetched.push(String(url));
      const bytes = fs.readFileSync(fileURLToPath(url));
      return {
        ok: true,
        arrayBuffer: async () =>
            bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length)
      };
    },
  });
  // The page's module, beside the files it loads, under a name that every
  // Node.js takes as a module (older ones take a .js file outside a package
  // of modules as CommonJS).
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "vorpax-sound-"));
  try {
    for (const file of ["vorpax-audio.js", "vorpax-audio.wasm"]) {
      fs.copyFileSync(webFile(file), path.join(folder, file));
    }
    fs.copyFileSync(webFile("vorpax-sound.js"), path.join(folder, "vorpax-sound.mjs"));
    const page = pathToFileURL(path.join(folder, "vorpax-sound.mjs"));
    const {openSound} = await import(page);
    const events = standInPort();
    const sound = await openSound(events);

    const [context] = made.contexts;
    const [node] = made.nodes;
    assert.equal(sound.context, context);
    assert.equal(context.sampleRate, 44100);
    assert.equal(context.state, "running");
    assert.deepEqual(context.modules, [new URL("vorpax-audio.js", page).href]);
    assert.deepEqual(made.fetched, [new URL("vorpax-audio.wasm", page).href]);
    assert.equal(node.options.numberOfOutputs, 1);
    assert.deepEqual(node.options.outputChannelCount, [1]);
    assert.deepEqual(node.connected, [context.destination]);

    // The worker's end of the port reaches the processor; the browser's
    // buffer lengthens the latency (audio/wave_schedule.h: latencyForBuffer).
    events.deliver({kind: 0, step: 500, divisor: 3977});
    const {heard} = processCalls(node.processor, 40);
    assert.equal(heard.findIndex((s) => s !== 0), 2205 + 480);

    await sound.close();
    assert.equal(context.state, "closed");
    assert.ok(events.closed, "the events port stays open");
    assert.deepEqual(node.connected, []);
  } finally {
    Object.assign(globalThis, saved);
    fs.rmSync(folder, {recursive: true, force: true});
  }
});

test("the processor plays its samples at the volume the page sets", () => {
  const {processors} = loadWorklet();
  const heardAt = (volume) => {
    const processor = makeProcessor(processors);
    const events = standInPort();
    processor.port.deliver({events});
    if (volume !== null) processor.port.deliver({volume});
    events.deliver({kind: 0, step: 1000, divisor: 3977});
    return processCalls(processor, 40).heard;
  };
  const full = heardAt(null);
  assert.ok(full.some((s) => s !== 0), "no tone rendered");
  assert.deepEqual(heardAt(1), full);
  assert.deepEqual(heardAt(0.3), full.map((s) => Math.fround(s * 0.3)));
  assert.ok(heardAt(0).every((s) => s === 0), "muted, a sample sounds");
});
