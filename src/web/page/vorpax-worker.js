// The program's thread, a module worker: runs the game compiled to
// WebAssembly, which blocks in its waits (Atomics.wait on the memory it shares
// with the page) as it does everywhere. The page sends one message to start
// it: the shared Int32Array, the port of its speaker, and the recording to
// replay (its bytes; null for a game to play).
import * as protocol from "./vorpax-protocol.js";
import createVorpax from "./vorpax.js";

// The console font as Debian installs it, gzip-compressed.
async function loadFont() {
  const response = await fetch("font.psf.gz");
  if (!response.ok) throw new Error(`the console font is missing (${response.status})`);
  const stream = response.body.pipeThrough(new DecompressionStream("gzip"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

onmessage = async (event) => {
  const {control, soundPort, replay} = event.data;
  let program;
  let font;
  try {
    font = await loadFont();
    program = await createVorpax({
      // What the program's bridge (web/web_bridge.cpp) sends, as messages.
      vorpaxPage: {
        control,
        frame: (frame) => postMessage({type: protocol.FRAME_MESSAGE, ...frame}, [frame.pixels]),
        sound: (kind, step, divisor) => soundPort.postMessage({kind, step, divisor}),
        soundWanted: () => postMessage({type: protocol.SOUND_WANTED_MESSAGE}),
        file: (name, bytes) =>
            postMessage({type: protocol.FILE_MESSAGE, name, bytes}, [bytes.buffer]),
        error: (text) => postMessage({type: protocol.ERROR_MESSAGE, text}),
        recorded: (line) => postMessage({type: protocol.RECORDED_MESSAGE, line}),
        replay: (progress) => postMessage({type: protocol.REPLAY_MESSAGE, ...progress}),
        badReplay: (text) => postMessage({type: protocol.BAD_REPLAY_MESSAGE, text}),
        input: (input) => postMessage({type: protocol.INPUT_MESSAGE, input}),
      },
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
    });
  } catch (error) {
    postMessage({type: protocol.FAILED_MESSAGE, text: String(error.message || error)});
    return;
  }
  const at = program._malloc(font.length);
  program.HEAPU8.set(font, at);
  let recordingAt = 0;
  if (replay) {
    recordingAt = program._malloc(Math.max(1, replay.length));
    program.HEAPU8.set(replay, recordingAt);
  }
  postMessage({type: protocol.RUNNING_MESSAGE});
  let exitCode;
  try {
    exitCode = program._vorpaxWebRun(at, font.length, recordingAt, replay ? replay.length : -1);
  } catch (error) {
    postMessage({type: protocol.FAILED_MESSAGE, text: String(error.message || error)});
    return;
  }
  postMessage({type: protocol.ENDED_MESSAGE, exitCode});
};
