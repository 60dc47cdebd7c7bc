// The page around the game: starts the program's worker, hands it the keys
// through shared memory, draws the frames it sends on the canvas, starts the
// sound with the first key, and keeps the score file in the browser's storage.
// A stored file it cannot read is set aside under another key, and the game
// starts without it.
import * as protocol from "./vorpax-protocol.js";
import {openSound} from "./vorpax-sound.js";

const STORAGE_PREFIX = "vorpax/";

const canvas = document.getElementById("screen");
const context = canvas.getContext("2d", {alpha: false});
const message = document.getElementById("message");
const soundLine = document.getElementById("sound");
const download = document.getElementById("download");
const again = document.getElementById("again");

// What the page is doing, for the player's scripts and the browser tests.
const page = {
  state: "starting",  // running, ended, failed, not-isolated
  exitCode: null,
  frames: 0,
  firstFrameAt: null,  // performance.now() of the first frame drawn
  layout: null,        // where the text area lies in the picture, from the last frame
  sound: "off",        // starting, on, unavailable (not tried again until Start again)
  // The audio's own state once on: running, or suspended while it rests.
  get audio() {
    return sound ? sound.context.state : null;
  },
};
window.vorpax = page;

let control = null;  // the Int32Array shared with the worker
let worker = null;
let soundPort = null;  // the page's end of the channel to the speaker
let sound = null;
let soundStarting = false;
// What the page has to say once the program runs, in place of "Playing vorpax.":
// {line, detail}.
let startNotice = null;

// The line is cut short where the window is narrow: its whole text, and any
// detail, is also its tooltip.
function say(text, detail = null) {
  message.textContent = text;
  message.title = detail ? `${text} ${detail}` : text;
}

// Characters that would act on the line or hide in it: controls, format
// characters (the bidirectional overrides among them), lone surrogates, line
// and paragraph separators.
const HIDDEN = /^[\p{Cc}\p{Cf}\p{Cs}\p{Zl}\p{Zp}]$/u;

// Outside text (a storage key, a stored value) as the status line quotes it:
// the hidden characters as \xNN or \u{N}, and the backslash and the double
// quote escaped, so that what is shown reads back as it was.
function escaped(text) {
  let shown = "";
  for (const character of text) {
    const code = character.codePointAt(0);
    if (character === "\\" || character === "\"") {
      shown += `\\${character}`;
    } else if (!HIDDEN.test(character)) {
      shown += character;
    } else if (code < 0x100) {
      shown += `\\x${code.toString(16).padStart(2, "0")}`;
    } else {
      shown += `\\u{${code.toString(16)}}`;
    }
  }
  return shown;
}

// A file's name as the program gives it, a character a byte, read as UTF-8:
// each byte of no UTF-8 sequence as \xNN, the rest escaped as above.
const utf8 = new TextDecoder("utf-8", {fatal: true});
function escapedName(name) {
  const bytes = Uint8Array.from(name, (c) => c.charCodeAt(0) & 0xff);
  let shown = "";
  let at = 0;
  nextCharacter: while (at < bytes.length) {
    // A UTF-8 sequence is one to four bytes, and no shorter part of it is one.
    for (let length = 1; length <= 4 && at + length <= bytes.length; length++) {
      let character;
      try {
        character = utf8.decode(bytes.subarray(at, at + length));
      } catch {
        continue;
      }
      shown += escaped(character);
      at += length;
      continue nextCharacter;
    }
    shown += `\\x${bytes[at].toString(16).padStart(2, "0")}`;
    at++;
  }
  return shown;
}

// A stored value's first characters, escaped, for a message.
function excerpt(value, characters = 20) {
  const all = [...value];
  const start = escaped(all.slice(0, characters).join(""));
  return all.length > characters ? `${start}...` : start;
}

function signal() {
  Atomics.add(control, protocol.SIGNALS_WORD, 1);
  Atomics.notify(control, protocol.SIGNALS_WORD);
}

function modifierBits(event) {
  return (event.shiftKey ? protocol.SHIFT_BIT : 0) | (event.ctrlKey ? protocol.CTRL_BIT : 0) |
      (event.altKey ? protocol.ALT_BIT : 0) |
      (event.getModifierState("AltGraph") ? protocol.ALT_GRAPH_BIT : 0) |
      (event.metaKey ? protocol.META_BIT : 0) |
      (event.getModifierState("NumLock") ? protocol.NUM_LOCK_BIT : 0) |
      (event.getModifierState("CapsLock") ? protocol.CAPS_LOCK_BIT : 0);
}

// Writes one event into the ring; dropped when the program has not taken the
// ones before it (it is not reading keys).
function put(kind, event) {
  if (!control || page.state !== "running") return;
  const written = Atomics.load(control, protocol.WRITTEN_WORD);
  if (((written - Atomics.load(control, protocol.TAKEN_WORD)) | 0) >= protocol.SLOTS) return;
  const slot =
      protocol.SHARED_HEADER_WORDS + (written & (protocol.SLOTS - 1)) * protocol.SLOT_WORDS;
  const words = new Int32Array(protocol.SLOT_WORDS);
  words[protocol.SLOT_KIND_WORD] = kind;
  if (event) {
    words[protocol.SLOT_MODIFIERS_WORD] = modifierBits(event);
    const characters = [...event.key];
    words[protocol.SLOT_CHARACTER_WORD] =
        characters.length === 1 ? characters[0].codePointAt(0) : 0;
    const code = event.code.slice(0, protocol.MAX_CODE_BYTES);
    words[protocol.SLOT_CODE_LENGTH_WORD] = code.length;
    for (let i = 0; i < code.length; i++) {
      words[protocol.SLOT_CODE_WORD + (i >> 2)] |= (code.charCodeAt(i) & 0x7f) << (8 * (i & 3));
    }
  }
  for (let i = 0; i < protocol.SLOT_WORDS; i++) Atomics.store(control, slot + i, words[i]);
  Atomics.store(control, protocol.WRITTEN_WORD, (written + 1) | 0);
  signal();
}

// The keys the program can receive are the page's: the browser does not act
// on them (F1's help, F5's reload, the arrows' scrolling, Tab, Backspace).
// Only keys held with the system's own key (Meta) stay the browser's, and every
// key once no program runs (Enter and Space press the focused Start again).
function pageTakesKey(event) {
  return (page.state === "starting" || page.state === "running") && !event.metaKey;
}

window.addEventListener("keydown", (event) => {
  if (!pageTakesKey(event)) return;
  event.preventDefault();
  startSound();
  put(protocol.KEY_DOWN_SLOT, event);
});
window.addEventListener("keyup", (event) => {
  if (!pageTakesKey(event)) return;
  event.preventDefault();
  put(protocol.KEY_UP_SLOT, event);
});
window.addEventListener("blur", () => put(protocol.FOCUS_LOST_SLOT, null));
canvas.addEventListener("pointerdown", () => {
  canvas.focus();
  startSound();
});

// Browsers start sound only after a gesture: the first key (or click). The
// audio is opened in the gesture's own handler, which some browsers require.
// Audio that could not be opened is not tried again at every key: a browser
// whose audio never starts would make each key wait for it anew.
async function startSound() {
  if (sound || soundStarting || !soundPort || page.sound === "unavailable") return;
  soundStarting = true;
  page.sound = "starting";
  soundLine.textContent = "Sound is starting...";
  const port = soundPort;
  try {
    port.onmessage = null;
    sound = await openSound(port);
    page.sound = "on";
    soundLine.textContent = "Sound is on.";
  } catch (error) {
    port.onmessage = () => {};  // the worker's events dropped, as before the start
    page.sound = "unavailable";
    soundLine.textContent = `Sound is unavailable (${error.message || error}).`;
  } finally {
    soundStarting = false;
  }
}

// The canvas's size in its own pixels: the worker draws the picture at it.
// The browser tells the exact device pixels where it can (and then also when
// only the pixel ratio changes, on moving to another screen).
let devicePixels = null;
function sizeCanvas() {
  if (!control) return;
  let width, height;
  if (devicePixels) {
    [width, height] = devicePixels;
  } else {
    const ratio = window.devicePixelRatio || 1;
    const box = canvas.getBoundingClientRect();
    width = Math.round(box.width * ratio);
    height = Math.round(box.height * ratio);
  }
  Atomics.store(control, protocol.CANVAS_WIDTH_WORD, Math.max(1, width));
  Atomics.store(control, protocol.CANVAS_HEIGHT_WORD, Math.max(1, height));
  signal();
}
const resizes = new ResizeObserver((entries) => {
  const size = entries[entries.length - 1].devicePixelContentBoxSize?.[0];
  if (size) devicePixels = [size.inlineSize, size.blockSize];
  sizeCanvas();
});
try {
  resizes.observe(canvas, {box: "device-pixel-content-box"});
} catch {
  resizes.observe(canvas);  // a browser without it: CSS pixels times the ratio
}

function drawFrame(frame) {
  if (canvas.width !== frame.width || canvas.height !== frame.height) {
    canvas.width = frame.width;
    canvas.height = frame.height;
  }
  let offset = 0;
  for (const [x, y, width, height] of frame.rects) {
    const bytes = width * height * 4;
    const pixels = new Uint8ClampedArray(frame.pixels, offset, bytes);
    context.putImageData(new ImageData(pixels, width, height), x, y);
    offset += bytes;
  }
  page.layout = frame.layout;
  page.frames++;
  if (page.firstFrameAt === null) page.firstFrameAt = performance.now();
}

// A browser that refuses the page its storage (a privacy setting) throws on
// every use: the game runs all the same, without keeping its file.
// (Even naming window.localStorage may throw there.)
function storageItem(storage, key) {
  try {
    return window[storage].getItem(key);
  } catch {
    return null;
  }
}

function setStorageItem(storage, key, value) {
  try {
    if (value === null)
      window[storage].removeItem(key);
    else
      window[storage].setItem(key, value);
  } catch {
    // nothing kept
  }
}

function toBase64(bytes) {
  let text = "";
  for (const byte of bytes) text += String.fromCharCode(byte);
  return btoa(text);
}

// The bytes, or null for a value that is no base64 (not written by the page).
function fromBase64(text) {
  try {
    return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  } catch {
    return null;
  }
}

// The file as a download, under its name.
function offerDownload(name, bytes) {
  if (download.href) URL.revokeObjectURL(download.href);
  const blob = new Blob([bytes], {type: "application/octet-stream"});
  download.href = URL.createObjectURL(blob);
  download.download = name;
  download.textContent = `Download ${escapedName(name)}`;
  download.hidden = false;
}

// The first of `key`.unreadable, `key`.unreadable-2, ... that holds nothing.
function freeAsideKey(key) {
  for (let n = 1;; n++) {
    const aside = n === 1 ? `${key}.unreadable` : `${key}.unreadable-${n}`;
    if (storageItem("localStorage", aside) === null) return aside;
  }
}

// The stored file offered for download. A value the page cannot read is moved
// to a key of its own beside it, so that nothing is lost, and offered as
// NAME.unreadable (its text as UTF-8); with `setAside` false (no program will
// run) it is left where it is. Returns what to tell the player, {line,
// detail}, or null.
function offerStoredFile(name, {setAside}) {
  const key = STORAGE_PREFIX + name;
  const stored = storageItem("localStorage", key);
  if (stored === null) return null;
  const bytes = fromBase64(stored);
  if (bytes !== null) {
    offerDownload(name, bytes);
    return null;
  }
  if (!setAside) return null;
  offerDownload(`${name}.unreadable`, new TextEncoder().encode(stored));
  const unreadable = `The stored ${escapedName(name)} is unreadable`;
  const detail = `Its text begins "${excerpt(stored)}".`;
  const aside = freeAsideKey(key);
  try {
    window.localStorage.setItem(aside, stored);
    window.localStorage.removeItem(key);
  } catch (error) {
    return {line: `${unreadable} and could not be set aside (${error.message || error}).`, detail};
  }
  return {line: `${unreadable}: kept as ${escaped(aside)}.`, detail};
}

function storeFile(name, bytes) {
  try {
    window.localStorage.setItem(STORAGE_PREFIX + name, toBase64(bytes));
  } catch (error) {
    say(`${escapedName(name)} could not be kept in this browser (${error.message || error}).`);
  }
  offerDownload(name, bytes);
}

function onWorkerMessage(event) {
  const data = event.data;
  switch (data.type) {
    case protocol.RUNNING_MESSAGE:
      page.state = "running";
      if (startNotice)
        say(startNotice.line, startNotice.detail);
      else
        say("Playing vorpax.");
      startNotice = null;
      canvas.focus();
      break;
    case protocol.FRAME_MESSAGE:
      drawFrame(data);
      break;
    case protocol.SOUND_WANTED_MESSAGE:
      sound?.wake();
      break;
    case protocol.FILE_MESSAGE:
      storeFile(data.name, data.bytes);
      break;
    case protocol.ERROR_MESSAGE:
      console.error(data.text);
      say(data.text);
      break;
    case protocol.ENDED_MESSAGE:
      page.state = "ended";
      page.exitCode = data.exitCode;
      say(`vorpax has ended (exit code ${data.exitCode}).`);
      again.hidden = false;
      again.focus();
      break;
    case protocol.FAILED_MESSAGE:
      page.state = "failed";
      say(`vorpax could not run: ${data.text}`);
      again.hidden = false;
      break;
  }
}

function start() {
  page.state = "starting";
  page.exitCode = null;
  again.hidden = true;
  const shared = new SharedArrayBuffer(protocol.SHARED_WORDS * Int32Array.BYTES_PER_ELEMENT);
  control = new Int32Array(shared);
  const channel = new MessageChannel();
  soundPort = channel.port1;
  // Until the sound starts, its events are dropped here.
  soundPort.onmessage = () => {};
  worker = new Worker("vorpax-worker.js", {type: "module"});
  worker.onmessage = onWorkerMessage;
  // A module worker that cannot be loaded says why in no message of its own.
  worker.onerror = (event) => onWorkerMessage({
    data: {type: protocol.FAILED_MESSAGE, text: event.message || "its worker could not be loaded"},
  });
  sizeCanvas();
  worker.postMessage({control, soundPort: channel.port2}, [channel.port2]);
}

again.addEventListener("click", () => {
  worker.terminate();
  if (sound) {
    sound.close();
    sound = null;
  }
  if (!soundStarting) page.sound = "off";  // a new try, as with the first key
  start();
  startSound();  // the click is a gesture
});

// Where the host sends no isolation headers, the page's service worker adds
// them: installed, it takes over at one reload. Tried once a session, so a
// browser that will not isolate the page sees the notice, not a reload loop.
const ISOLATION_TRIED = STORAGE_PREFIX + "isolation-tried";
async function isolateThroughServiceWorker() {
  if (!window.isSecureContext || !("serviceWorker" in navigator)) return false;
  if (navigator.serviceWorker.controller || storageItem("sessionStorage", ISOLATION_TRIED)) {
    return false;
  }
  try {
    await navigator.serviceWorker.register("vorpax-isolation.js");
    await navigator.serviceWorker.ready;
  } catch {
    return false;
  }
  setStorageItem("sessionStorage", ISOLATION_TRIED, "1");
  location.reload();
  return true;
}

if (window.crossOriginIsolated) {
  setStorageItem("sessionStorage", ISOLATION_TRIED, null);
  startNotice = offerStoredFile("SKORAX.DAT", {setAside: true});
  if (startNotice) say(startNotice.line, startNotice.detail);
  start();
} else if (!(await isolateThroughServiceWorker())) {
  offerStoredFile("SKORAX.DAT", {setAside: false});
  page.state = "not-isolated";
  document.getElementById("bar").classList.add("notice");
  say("vorpax cannot start: this page is not cross-origin isolated (its server must send " +
      "Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp).");
  soundLine.hidden = true;
}
