// The page's speaker in the audio worklet (the processor 'vorpax-speaker'):
// the square wave of vorpax-audio.wasm, whose bytes come in processorOptions
// ({wasm, bufferFrames}), from the tone events {kind, step, divisor} the worker
// sends over a MessagePort, which the page hands over on the node's own port
// as {events: port}; {volume: level} there sets the level the samples are
// played at (0 silent to 1, the default), and {close: true} ends it. The
// module maps the events onto the audio's clock and drops a backlog
// (web/web_sound.h). vorpax-sound.js sets it up. After a second of silence
// with no event the processor says {silent: true} on the node's port, once,
// so that the page can suspend the audio until the next tone.

// vorpax-audio.wasm's exports: compiled and started here, on the audio thread.
// It imports two functions of its C library: the note that its memory grew
// (its samples' view is renewed when that happens) and the exit of an abort.
function instantiateSpeaker(bytes) {
  const module = new WebAssembly.Module(bytes);
  const instance = new WebAssembly.Instance(module, {
    env: {emscripten_notify_memory_growth() {}},
    wasi_snapshot_preview1: {
      proc_exit(code) {
        throw new Error(`vorpax-audio.wasm stopped (exit ${code})`);
      },
    },
  });
  instance.exports._initialize();
  return instance.exports;
}

class VorpaxSpeaker extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const {wasm, bufferFrames = 0} = options.processorOptions;
    this.speaker = instantiateSpeaker(wasm);
    this.speaker.vorpaxAudioOpen(bufferFrames);
    this.samples = null;  // a view of the samples in the module's memory
    this.events = null;
    this.open = true;
    this.quietFrames = 0;  // rendered as silence since the last event
    this.saidSilent = false;
    this.volume = 1;
    this.port.onmessage = ({data}) => {
      if (data.events) this.listen(data.events);
      if (typeof data.volume === "number") this.volume = data.volume;
      if (data.close) this.close();
    };
  }

  listen(port) {
    if (this.events) this.events.close();
    this.events = port;
    port.onmessage = ({data}) => {
      this.quietFrames = 0;
      this.saidSilent = false;
      this.speaker.vorpaxAudioEvent(data.kind, data.step, data.divisor);
    };
  }

  close() {
    if (this.events) this.events.close();
    this.events = null;
    this.open = false;
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    const at = this.speaker.vorpaxAudioRender(out.length);
    const buffer = this.speaker.memory.buffer;
    if (!this.samples || this.samples.buffer !== buffer || this.samples.byteOffset !== at ||
        this.samples.length !== out.length) {
      this.samples = new Float32Array(buffer, at, out.length);
    }
    out.set(this.samples);
    if (this.volume !== 1) {
      for (let i = 0; i < out.length; i++) out[i] *= this.volume;
    }
    if (this.samples.some((sample) => sample !== 0)) {
      this.quietFrames = 0;
    } else {
      this.quietFrames += out.length;
      if (this.quietFrames >= sampleRate && !this.saidSilent) {
        this.saidSilent = true;
        this.port.postMessage({silent: true});
      }
    }
    return this.open;
  }
}

registerProcessor("vorpax-speaker", VorpaxSpeaker);
