// The page's sound: an AudioContext at 44 100 Hz whose audio worklet renders
// the speaker's square wave (vorpax-audio.js, vorpax-audio.wasm, beside this
// module) from the tone events the worker sends.

// How long the audio may take to start after the gesture, in milliseconds. A
// browser whose audio output does not work may never settle resume(); a slow
// device (a wireless headset waking) takes a second or two.
const START_TIMEOUT_MS = 3000;

// Settles as `promise` does, or rejects with `why` once `milliseconds` have
// passed since the call, whichever comes first.
function within(promise, milliseconds, why) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(why)), milliseconds);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// Opens the sound. Call it from a key press or a click: a page may start audio
// only on a user gesture. `eventsPort` is a MessagePort whose other end the
// worker sends its tone events {kind, step, divisor} on; once the audio runs it
// is transferred to the worklet, which drops those that came too long ago to be
// played (a backlog from before the sound was opened). Resolves to {context,
// wake, setVolume, close}: the AudioContext; wake(), to call when a tone
// follows silence (the audio suspends itself after a second of silence);
// setVolume(level), the speaker's level from 0 (silent) to 1 (the default);
// and close(), which
// stops the sound, closes the port and the context, and resolves when the
// context has closed. Rejects, the port still the caller's, when the audio
// cannot be set up or has not started within START_TIMEOUT_MS of the call.
export async function openSound(eventsPort) {
  const context = new AudioContext({sampleRate: 44100});
  // Before anything is awaited, while the gesture's activation holds; the
  // wait is counted from the gesture, whatever the loading below takes.
  const resumed = within(context.resume(), START_TIMEOUT_MS, "the browser's audio did not start");
  resumed.catch(() => {});  // seen below, once the rest is set up
  try {
    if (context.sampleRate !== 44100) {
      throw new Error(`the browser's audio runs at ${context.sampleRate} Hz, not 44 100`);
    }
    const wasmUrl = new URL("vorpax-audio.wasm", import.meta.url);
    const [, wasm] = await Promise.all([
      context.audioWorklet.addModule(new URL("vorpax-audio.js", import.meta.url).href),
      fetch(wasmUrl).then((response) => {
        if (!response.ok) throw new Error(`${wasmUrl} answered ${response.status}`);
        return response.arrayBuffer();
      }),
    ]);
    // The browser's own buffering, in frames: the worklet's latency covers it.
    const bufferFrames = Math.ceil((context.baseLatency || 0) * context.sampleRate);
    const node = new AudioWorkletNode(context, "vorpax-speaker", {
      numberOfInputs: 0,
      numberOfOutputs: 1,
      outputChannelCount: [1],
      processorOptions: {wasm, bufferFrames},
    });
    node.connect(context.destination);
    await resumed;
    node.port.postMessage({events: eventsPort}, [eventsPort]);
    // At rest the audio is suspended, as a device is closed, so that an idle
    // page costs nothing; wake() (the worker's word that a tone follows
    // silence) resumes it. A silence reported before a wake that came since is
    // stale: the tone it did not know of is on its way.
    let lastWake = -Infinity;
    node.port.onmessage = ({data}) => {
      if (data.silent && performance.now() - lastWake > 1000 && context.state === "running") {
        context.suspend().catch(() => {});
      }
    };
    return {
      context,
      wake() {
        lastWake = performance.now();
        if (context.state === "suspended") context.resume().catch(() => {});
      },
      setVolume(level) {
        node.port.postMessage({volume: Math.min(Math.max(level, 0), 1)});
      },
      async close() {
        node.port.postMessage({close: true});
        node.disconnect();
        await context.close();
      },
    };
  } catch (error) {
    // Not waited for: a context whose audio never started may never close.
    context.close().catch(() => {});
    throw error;
  }
}
