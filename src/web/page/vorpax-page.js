// The page around the game: starts the program's worker, hands it the keys
// through shared memory, draws the frames it sends on the canvas, starts the
// sound with the first key, and keeps the score file in the browser's storage.
// A stored file it cannot read is set aside under another key, and the game
// starts without it.
//
// Every game is recorded as the native frontends record one (the worker sends
// the lines): after a game and at the end of the run the page offers the
// recording for download and as a replay link (vorpax-link.js). A replay link
// opened, or a recording dropped on the page (or opened with its button),
// plays in the page at its pace: the player's keys do not reach the program,
// Space, + and - and the buttons pause it, go on and set its speed, and a
// replay keeps no file.
import {LinkError, recordingOfFragment, REPLAY_FRAGMENT, replayLinkOf} from "./vorpax-link.js";
import * as protocol from "./vorpax-protocol.js";
import {openSound} from "./vorpax-sound.js";
import {offerToWorld, withdrawFromWorld} from "./vorpax-world.js";

const STORAGE_PREFIX = "vorpax/";

const canvas = document.getElementById("screen");
const context = canvas.getContext("2d", {alpha: false});
const message = document.getElementById("message");
const soundLine = document.getElementById("sound");
const download = document.getElementById("download");
const again = document.getElementById("again");
const replaying = document.getElementById("replaying");
const pauseButton = document.getElementById("pause");
const speedButtons = [1, 2, 4].map((speed) => document.getElementById(`speed-${speed}`));
const restart = document.getElementById("restart");
const playButton = document.getElementById("play");
const recordingLink = document.getElementById("recording");
const shareLink = document.getElementById("share");
const openButton = document.getElementById("open");
const openFile = document.getElementById("open-file");

// What the page is doing, for the player's scripts and the browser tests.
const page = {
  state: "starting",  // running, ended, failed, not-isolated; refused: a recording that does not
                      // replay
  mode: "play",       // replay: a recording plays
  exitCode: null,
  frames: 0,
  firstFrameAt: null,  // performance.now() of the first frame drawn
  layout: null,        // where the text area lies in the picture, from the last frame
  sound: "off",        // starting, on, unavailable (not tried again until Start again)
  // Where the replay stands, as the worker last said: {ticks, endTicks,
  // paused, speed, at (performance.now() of the message)}; null while none plays.
  replay: null,
  recording: "",     // the text of the game's recording so far
  replayLink: null,  // the link the page offers for it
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

// Writes one slot's words into the ring; dropped when the program has not
// taken the ones before it (it is not reading keys).
function putSlot(words) {
  if (!control || page.state !== "running") return;
  const written = Atomics.load(control, protocol.WRITTEN_WORD);
  if (((written - Atomics.load(control, protocol.TAKEN_WORD)) | 0) >= protocol.SLOTS) return;
  const slot =
      protocol.SHARED_HEADER_WORDS + (written & (protocol.SLOTS - 1)) * protocol.SLOT_WORDS;
  for (let i = 0; i < protocol.SLOT_WORDS; i++) Atomics.store(control, slot + i, words[i]);
  Atomics.store(control, protocol.WRITTEN_WORD, (written + 1) | 0);
  signal();
}

// One keyboard event (or the focus lost, without one) for the ring.
function put(kind, event) {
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
  putSlot(words);
}

// One of the replay's controls for the ring: pausing (1) or going on (0), or
// a speed.
function putControl(kind, value) {
  const words = new Int32Array(protocol.SLOT_WORDS);
  words[protocol.SLOT_KIND_WORD] = kind;
  words[protocol.SLOT_VALUE_WORD] = value;
  putSlot(words);
}

// The keys the program can receive are the page's: the browser does not act
// on them (F1's help, F5's reload, the arrows' scrolling, Tab, Backspace).
// Only keys held with the system's own key (Meta) stay the browser's, and every
// key once no program runs (Enter and Space press the focused Start again).
// While a recording plays, the page takes only the replay's keys, Space, +
// and -, and the rest are the browser's.
function pageTakesKey(event) {
  if (page.mode === "replay") return page.state === "running" && replayKeyOf(event) !== null;
  return (page.state === "starting" || page.state === "running") && !event.metaKey;
}

// What a key does to a replay: "pause", "faster", "slower", or null.
function replayKeyOf(event) {
  if (event.ctrlKey || event.altKey || event.metaKey) return null;
  if (event.key === " ") return "pause";
  if (event.key === "+") return "faster";
  if (event.key === "-") return "slower";
  return null;
}

window.addEventListener("keydown", (event) => {
  if (!pageTakesKey(event)) return;
  event.preventDefault();
  startSound();
  if (page.mode === "replay") {
    if (!event.repeat) replayKey(replayKeyOf(event));
  } else {
    put(protocol.KEY_DOWN_SLOT, event);
  }
});
window.addEventListener("keyup", (event) => {
  if (!pageTakesKey(event)) return;
  event.preventDefault();
  if (page.mode !== "replay") put(protocol.KEY_UP_SLOT, event);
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

// The recording that plays, while a replay runs: {bytes, refused}, `refused`
// what the page says of it when it cannot be replayed ("This replay link does
// not decode", "The file \"game.rec\" cannot be replayed").
let replaySource = null;
// What the page last asked of the replay: the worker's word comes in its messages.
let replayWanted = {paused: false, speed: 1};
let replayNotice = null;

// Program time as minutes and seconds.
function clockOf(ticks) {
  const seconds = Math.floor(ticks / protocol.REPLAY_TICKS_PER_SECOND);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

function showReplay() {
  const r = page.replay;
  const where = r ? ` ${clockOf(Math.min(r.ticks, r.endTicks))} of ${clockOf(r.endTicks)}` : "";
  const speed = replayWanted.speed;
  const line = replayWanted.paused ? `Replay paused at${where}.` : `Replay${where} at ${speed}x.`;
  // What the worker said of the recording (a last line cut off) stays said.
  say(replayNotice ? `${line} ${replayNotice}` : line);
  pauseButton.textContent = replayWanted.paused ? "Go on" : "Pause";
  pauseButton.title = replayWanted.paused ? "Go on (Space)" : "Pause (Space)";
  for (const button of speedButtons) {
    button.setAttribute("aria-pressed", String(button.id === `speed-${speed}`));
  }
}

function setPaused(paused) {
  replayWanted.paused = paused;
  putControl(protocol.REPLAY_PAUSE_SLOT, paused ? 1 : 0);
  showReplay();
}

function setSpeed(speed) {
  replayWanted.speed = Math.min(Math.max(speed, 1), protocol.FASTEST_REPLAY);
  putControl(protocol.REPLAY_SPEED_SLOT, replayWanted.speed);
  showReplay();
}

function replayKey(action) {
  if (action === "pause") setPaused(!replayWanted.paused);
  if (action === "faster") setSpeed(replayWanted.speed * 2);
  if (action === "slower") setSpeed(Math.floor(replayWanted.speed / 2));
}

pauseButton.addEventListener("click", () => {
  setPaused(!replayWanted.paused);
  canvas.focus();  // Space pauses from there, not the focused button
});
for (const button of speedButtons) {
  button.addEventListener("click", () => {
    setSpeed(Number(button.id.slice("speed-".length)));
    canvas.focus();
  });
}

// The name a run's recording is offered under: the run's start, in the
// player's time.
let recordingName = "vorpax.rec";
function nameOfRecording(when) {
  const two = (n) => String(n).padStart(2, "0");
  return `vorpax-${when.getFullYear()}-${two(when.getMonth() + 1)}-${two(when.getDate())}-` +
      `${two(when.getHours())}${two(when.getMinutes())}${two(when.getSeconds())}.rec`;
}

// The runs started, and the one whose recording is offered: its offer follows
// it, a line at a time, while it runs, and stays after Start again until the
// next run has a game of its own to offer.
let runs = 0;
let offeredRun = null;
let offeredBytes = new Uint8Array(0);

// The link offered is made anew after each line; the last one made is kept.
let linksMade = 0;
async function makeReplayLink(bytes) {
  const made = ++linksMade;
  const link = await replayLinkOf(bytes);
  if (made === linksMade) {
    page.replayLink = link;
    shareLink.href = link;
  }
  return link;
}

// After a game and at the end of the run: the recording so far.
function offerRecording() {
  if (page.mode !== "play" || page.recording === "") return;
  offeredRun = runs;
  offeredBytes = new TextEncoder().encode(page.recording);
  if (recordingLink.href) URL.revokeObjectURL(recordingLink.href);
  recordingLink.href = URL.createObjectURL(new Blob([offeredBytes], {type: "text/plain"}));
  recordingLink.download = recordingName;
  makeReplayLink(offeredBytes).catch((error) => console.error(error));
  recordingLink.hidden = false;
  shareLink.hidden = false;
  placeOpenButton();
}

function withdrawRecording() {
  offeredRun = null;
  recordingLink.hidden = true;
  shareLink.hidden = true;
  placeOpenButton();
}

// Open recording, where the line has room for it: not while a replay plays,
// nor beside a recording offered (a recording is dropped on the page then).
function placeOpenButton() {
  const replays = page.mode === "replay" && (page.state === "starting" || page.state === "running");
  openButton.hidden = replays || !recordingLink.hidden;
}

shareLink.addEventListener("click", async (event) => {
  event.preventDefault();
  let link;
  try {
    link = await makeReplayLink(offeredBytes);
    await navigator.clipboard.writeText(link);
  } catch (error) {
    say(`The replay link could not be copied (${error.message || error}): ` +
        "copy the address of \"Copy replay link\" instead.");
    return;
  }
  say(`The replay link is copied (${link.length} characters).`);
});

function onWorkerMessage(event) {
  const data = event.data;
  switch (data.type) {
    case protocol.RUNNING_MESSAGE:
      if (page.state === "refused") break;
      page.state = "running";
      if (page.mode === "replay") {
        // The controls come with the replay's first word: a recording the
        // worker refuses shows none.
        say("Replaying a recording...");
      } else if (startNotice) {
        say(startNotice.line, startNotice.detail);
      } else {
        say("Playing vorpax.");
      }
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
      offerRecording();  // a game has ended
      offerToWorld(page.recording);
      break;
    case protocol.ERROR_MESSAGE:
      console.error(data.text);
      if (page.mode === "replay" && page.state === "running" && data.text) {
        replayNotice = `${data.text[0].toUpperCase()}${data.text.slice(1)}.`;
        showReplay();
      } else {
        say(data.text);
      }
      break;
    case protocol.RECORDED_MESSAGE:
      page.recording += `${data.line}\n`;
      if (offeredRun === runs) offerRecording();
      break;
    case protocol.REPLAY_MESSAGE:
      page.replay = {
        ticks: data.ticks,
        endTicks: data.endTicks,
        paused: data.paused,
        speed: data.speed,
        at: performance.now(),
      };
      if (page.state !== "running") break;
      showReplay();
      replaying.hidden = false;
      restart.hidden = false;
      playButton.hidden = false;
      break;
    case protocol.BAD_REPLAY_MESSAGE:
      refuseReplay(data.text);
      break;
    case protocol.ENDED_MESSAGE:
      if (page.state === "refused") break;
      page.state = "ended";
      page.exitCode = data.exitCode;
      soundLine.hidden = true;  // room for what the page offers now
      if (page.mode === "replay") {
        replaying.hidden = true;
        placeOpenButton();
        say("The replay is over.");
        restart.focus();
        break;
      }
      say(`vorpax has ended (exit code ${data.exitCode}).`);
      offerRecording();
      offerToWorld(page.recording);
      again.hidden = false;
      again.focus();
      break;
    case protocol.FAILED_MESSAGE:
      page.state = "failed";
      say(`vorpax could not run: ${data.text}`);
      if (page.mode === "replay") {
        replaying.hidden = true;
        restart.hidden = false;
        playButton.hidden = false;
      } else {
        again.hidden = false;
      }
      break;
  }
}

// A recording that cannot be replayed: said in one line, and the page offers
// a game of one's own.
function refuseReplay(why) {
  page.state = "refused";
  soundLine.hidden = true;
  replaying.hidden = true;
  restart.hidden = true;
  withdrawRecording();
  say(`${replaySource.refused}: ${why}.`);
  placeOpenButton();
  playButton.hidden = false;
  playButton.focus();
}

// Starts the program's worker afresh: a game to play, or the recording of
// replaySource to replay.
function start() {
  page.state = "starting";
  page.mode = replaySource ? "replay" : "play";
  page.exitCode = null;
  page.replay = null;
  page.recording = "";
  page.replayLink = null;
  runs++;
  recordingName = nameOfRecording(new Date());
  replayWanted = {paused: false, speed: 1};
  replayNotice = null;
  for (const element of [again, replaying, restart, playButton]) element.hidden = true;
  if (page.mode === "replay") withdrawRecording();
  withdrawFromWorld();
  placeOpenButton();
  soundLine.hidden = false;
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
  const replay = replaySource ? replaySource.bytes.slice() : null;
  worker.postMessage({control, soundPort: channel.port2, replay}, [channel.port2]);
}

// Ends the worker that runs (if any) and starts the next; a click is a
// gesture, so the sound starts with it.
function startAgain() {
  if (worker) worker.terminate();
  worker = null;
  if (sound) {
    sound.close();
    sound = null;
  }
  if (!soundStarting) page.sound = "off";  // a new try, as with the first key
  start();
  startSound();
}

again.addEventListener("click", startAgain);
restart.addEventListener("click", startAgain);

// A game of one's own: the replay link leaves the address.
playButton.addEventListener("click", () => {
  replaySource = null;
  if (location.hash) history.replaceState(null, "", location.pathname + location.search);
  startAgain();
});

// Replays the link in the page's address; says why when it does not decode.
async function replayLink({gesture}) {
  replaySource = {refused: "This replay link does not decode", bytes: new Uint8Array(0)};
  if (worker) worker.terminate();
  worker = null;
  page.mode = "replay";
  try {
    replaySource.bytes = await recordingOfFragment(location.hash);
  } catch (error) {
    if (!(error instanceof LinkError)) throw error;
    refuseReplay(error.message);
    return;
  }
  if (gesture) {
    startAgain();
  } else {
    start();
  }
}

window.addEventListener("hashchange", () => {
  if (page.state === "not-isolated" || !location.hash.startsWith(REPLAY_FRAGMENT)) return;
  replayLink({gesture: true});
});

// A recording file, dropped on the page or opened with its button.
async function replayFile(file) {
  if (page.state === "not-isolated" || !file) return;
  const refused = `The file "${escaped(file.name)}" cannot be replayed`;
  if (file.size > protocol.MAX_REPLAY_BYTES) {
    replaySource = {refused, bytes: new Uint8Array(0)};
    page.mode = "replay";
    if (worker) worker.terminate();
    worker = null;
    refuseReplay(
        `it is larger than ${protocol.MAX_REPLAY_BYTES / (1024 * 1024)} MiB, ` +
        "more than any recording needs");
    return;
  }
  const bytes = new Uint8Array(await file.arrayBuffer());
  replaySource = {refused, bytes};
  if (location.hash) history.replaceState(null, "", location.pathname + location.search);
  startAgain();
}

openButton.addEventListener("click", () => openFile.click());
openFile.addEventListener("change", () => {
  replayFile(openFile.files[0]);
  openFile.value = "";
});

function carriesFiles(event) {
  return event.dataTransfer && [...event.dataTransfer.types].includes("Files");
}
window.addEventListener("dragover", (event) => {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = "copy";
  document.body.classList.add("dropping");
});
window.addEventListener("dragleave", () => document.body.classList.remove("dropping"));
window.addEventListener("drop", (event) => {
  document.body.classList.remove("dropping");
  if (!carriesFiles(event)) return;
  event.preventDefault();
  replayFile(event.dataTransfer.files[0]);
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
  if (location.hash.startsWith(REPLAY_FRAGMENT))
    await replayLink({gesture: false});
  else
    start();
} else if (!(await isolateThroughServiceWorker())) {
  offerStoredFile("SKORAX.DAT", {setAside: false});
  page.state = "not-isolated";
  document.getElementById("bar").classList.add("notice");
  say("vorpax cannot start: this page is not cross-origin isolated (its server must send " +
      "Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp).");
  soundLine.hidden = true;
  openButton.hidden = true;
}
