// The program's thread, a module worker: runs the game compiled to
// WebAssembly, which blocks in its waits (Atomics.wait on the memory it shares
// with the page) as it does everywhere. The page sends one message to start
// it: the shared Int32Array, and the port of its speaker.
import createVorpax from "./vorpax.js";

// The console font as Debian installs it, gzip-compressed.
async function loadFont() {
  const response = await fetch("font.psf.gz");
  if (!response.ok) throw new Error(`the console font is missing (${response.status})`);
  const stream = response.body.pipeThrough(new DecompressionStream("gzip"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

onmessage = async (event) => {
  const { control, soundPort } = event.data;
  let program;
  let font;
  try {
    font = await loadFont();
    program = await createVorpax({
      vorpaxPage: {
        control,
        post: (message, transfer) => postMessage(message, transfer || []),
        sound: (message) => soundPort.postMessage(message),
      },
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
    });
  } catch (error) {
    postMessage({ type: "failed", text: String(error.message || error) });
    return;
  }
  const at = program._malloc(font.length);
  program.HEAPU8.set(font, at);
  postMessage({ type: "running" });
  let exitCode;
  try {
    exitCode = program._vorpaxWebRun(at, font.length);
  } catch (error) {
    postMessage({ type: "failed", text: String(error.message || error) });
    return;
  }
  postMessage({ type: "ended", exitCode });
};
