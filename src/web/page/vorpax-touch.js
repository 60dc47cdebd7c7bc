// The page on a touch screen. Its controls are shown on touch devices only
// (hidden once a key is typed on a keyboard, back at the next touch), and
// change with what the program waits for (vorpax-page.js's page.input):
// - in play, Up, Down and Fire (F1), held keys repeating as held keys do, any
//   of them at once with several fingers;
// - where it waits for any key or for the space bar, a tap on the picture (or
//   Go on) gives it the space bar;
// - where it reads a line, a text field takes the focus, so that the system's
//   keyboard comes up (a tap on the picture or Keyboard brings it back; at a
//   yes/no question only a tap on the picture brings it), and
//   what is typed into it reaches the line editor: the field's text is
//   compared with what it held, and the difference sent as Backspaces and
//   characters, since Android's keyboards send no key codes (keyCode 229)
//   and may rewrite a word as it is composed; Enter and Backspace have
//   buttons of their own too;
// - at a yes/no question, Y, N, Backspace and Enter.
// The page neither zooms, scrolls nor refreshes under the fingers meanwhile
// (touch-action, overscroll-behavior in index.html). A Fullscreen button sits
// in the status line where the browser has the Fullscreen API.
import {characterKey, holdKey, KEYS, pressKey} from "./vorpax-keypress.js";
import * as protocol from "./vorpax-protocol.js";

const INPUT_NAMES = {
  [protocol.PLAY_INPUT]: "play",
  [protocol.ANY_KEY_INPUT]: "key",
  [protocol.LINE_INPUT]: "line",
  [protocol.YES_NO_INPUT]: "yesno",
};

export function setUpTouch(player) {
  const body = document.body;
  const field = document.getElementById("line");
  const canvas = player.canvas;
  let shadow = "";  // what the field held when the program was last told

  function setTouch(on) {
    body.classList.toggle("touch", on);
    player.page.touch = on;
  }
  setTouch(navigator.maxTouchPoints > 0 || matchMedia("(any-pointer: coarse)").matches);

  function clearField() {
    field.value = "";
    shadow = "";
  }

  function readsLine() {
    return player.page.input === protocol.LINE_INPUT || player.page.input === protocol.YES_NO_INPUT;
  }

  function showInput() {
    body.dataset.input = INPUT_NAMES[player.page.input] || "";
    releaseAll();
    if (readsLine()) {
      clearField();
      // A name or a number needs the keyboard; Y and N have their buttons.
      if (player.page.input === protocol.LINE_INPUT && body.classList.contains("touch")) {
        field.focus({preventScroll: true});
      }
    } else if (document.activeElement === field) {
      field.blur();
      canvas.focus({preventScroll: true});
    }
  }
  player.addEventListener("input", showInput);

  // The buttons held, by the pointer (finger) that holds each: its release.
  const held = new Map();
  function releaseAll() {
    for (const release of held.values()) release();
    held.clear();
    for (const button of document.querySelectorAll(".pad .held")) button.classList.remove("held");
  }
  player.addEventListener("hold", releaseAll);

  for (const button of document.querySelectorAll("#controls button[data-key]")) {
    const key = KEYS[button.dataset.key];
    button.addEventListener("pointerdown", (event) => {
      event.preventDefault();
      player.startSound();
      button.setPointerCapture(event.pointerId);
      held.get(event.pointerId)?.();
      held.set(event.pointerId, holdKey(player, key));
      button.classList.add("held");
      if (key === KEYS.enter) clearField();
    });
    const release = (event) => {
      const letGo = held.get(event.pointerId);
      if (!letGo) return;
      held.delete(event.pointerId);
      letGo();
      button.classList.remove("held");
    };
    button.addEventListener("pointerup", release);
    button.addEventListener("pointercancel", release);
    button.addEventListener("lostpointercapture", release);
    // Keeps the field's focus (and the system's keyboard) where a line is read.
    button.addEventListener("mousedown", (event) => event.preventDefault());
  }
  document.getElementById("keyboard").addEventListener("pointerdown", (event) => {
    event.preventDefault();
    field.focus({preventScroll: true});
  });

  window.addEventListener("pointerdown", (event) => {
    if (event.pointerType === "touch" || event.pointerType === "pen") setTouch(true);
  }, {capture: true});
  canvas.addEventListener("pointerdown", (event) => {
    if (event.pointerType === "mouse") return;
    // No mouse events follow, whose default would take the focus from the field.
    event.preventDefault();
    if (player.page.input === protocol.ANY_KEY_INPUT) pressKey(player, KEYS.space);
    if (readsLine()) field.focus({preventScroll: true});
  });

  // A key typed on a keyboard hides the controls, but not the system's
  // keyboard typing into the field. Its text without key codes (keyCode 229,
  // or a word being composed) comes through the field's input events, not as
  // keys.
  window.addEventListener("keydown", (event) => {
    if (event.target === field && (event.isComposing || event.keyCode === 229)) {
      event.stopImmediatePropagation();
      return;
    }
    if (event.target !== field) setTouch(false);
    if (event.key === "Enter") clearField();
  }, {capture: true});

  field.addEventListener("beforeinput", (event) => {
    if (event.inputType === "insertLineBreak" || event.inputType === "insertParagraph") {
      event.preventDefault();
      pressKey(player, KEYS.enter);
      clearField();
    }
  });
  field.addEventListener("input", () => {
    const text = field.value;
    let same = 0;
    while (same < shadow.length && same < text.length && shadow[same] === text[same]) same++;
    for (let i = same; i < shadow.length; i++) pressKey(player, KEYS.backspace);
    for (const character of text.slice(same)) pressKey(player, characterKey(character));
    shadow = text;
  });

  const fullscreen = document.getElementById("fullscreen");
  fullscreen.hidden = !document.fullscreenEnabled;
  fullscreen.addEventListener("click", () => {
    if (document.fullscreenElement)
      document.exitFullscreen().catch(() => {});
    else
      document.documentElement.requestFullscreen({navigationUI: "hide"}).catch(() => {});
  });
  document.addEventListener("fullscreenchange", () => {
    fullscreen.textContent = document.fullscreenElement ? "Leave fullscreen" : "Fullscreen";
    fullscreen.setAttribute("aria-pressed", String(Boolean(document.fullscreenElement)));
  });

  // Pull-to-refresh and the page's scrolling, where touch-action is not enough.
  document.addEventListener("touchmove", (event) => {
    if (player.playing() && event.target !== field) event.preventDefault();
  }, {passive: false});
}
