// Keys as a US keyboard gives them to Chromium's Input.dispatchKeyEvent:
// KeyboardEvent.code, .key, the text typed, the Windows key code, and the
// location (3: the keypad). NumLock is off: the keypad's 8 and 2 are arrows.
// Modifiers: 1 Alt, 2 Ctrl, 4 Meta, 8 Shift.
export const ALT = 1;
export const CTRL = 2;
export const META = 4;
export const SHIFT = 8;

export const KEYS = {
  Space: {code: "Space", key: " ", text: " ", keyCode: 32},
  Enter: {code: "Enter", key: "Enter", text: "\r", keyCode: 13},
  Backspace: {code: "Backspace", key: "Backspace", keyCode: 8},
  Tab: {code: "Tab", key: "Tab", keyCode: 9},
  Escape: {code: "Escape", key: "Escape", keyCode: 27},
  F1: {code: "F1", key: "F1", keyCode: 112},
  F5: {code: "F5", key: "F5", keyCode: 116},
  ArrowUp: {code: "ArrowUp", key: "ArrowUp", keyCode: 38},
  ArrowDown: {code: "ArrowDown", key: "ArrowDown", keyCode: 40},
  ArrowLeft: {code: "ArrowLeft", key: "ArrowLeft", keyCode: 37},
  ArrowRight: {code: "ArrowRight", key: "ArrowRight", keyCode: 39},
  Numpad8: {code: "Numpad8", key: "ArrowUp", keyCode: 38, location: 3},
  Numpad2: {code: "Numpad2", key: "ArrowDown", keyCode: 40, location: 3},
  Numpad5: {code: "Numpad5", key: "Clear", keyCode: 12, location: 3},
  Numpad6: {code: "Numpad6", key: "ArrowRight", keyCode: 39, location: 3},
  AltLeft: {code: "AltLeft", key: "Alt", keyCode: 18, location: 1},
  Plus: {code: "Equal", key: "+", text: "+", keyCode: 187, modifiers: SHIFT},
  Minus: {code: "Minus", key: "-", text: "-", keyCode: 189},
};

// The key typing a printable ASCII character (Shift with capitals and the
// shifted symbols).
export function keyOf(character) {
  const shifted = ")!@#$%^&*(";
  if (/[a-z]/.test(character)) {
    return {
      code: `Key${character.toUpperCase()}`,
      key: character,
      text: character,
      keyCode: character.toUpperCase().charCodeAt(0)
    };
  }
  if (/[A-Z]/.test(character)) {
    return {
      code: `Key${character}`,
      key: character,
      text: character,
      keyCode: character.charCodeAt(0),
      modifiers: SHIFT
    };
  }
  if (/[0-9]/.test(character)) {
    return {
      code: `Digit${character}`,
      key: character,
      text: character,
      keyCode: character.charCodeAt(0)
    };
  }
  if (shifted.includes(character)) {
    const digit = String(shifted.indexOf(character));
    return {
      code: `Digit${digit}`,
      key: character,
      text: character,
      keyCode: digit.charCodeAt(0),
      modifiers: SHIFT
    };
  }
  if (character === " ") return KEYS.Space;
  const others =
      {"-": ["Minus", 189], ".": ["Period", 190], ",": ["Comma", 188], "/": ["Slash", 191]};
  if (others[character]) {
    const [code, keyCode] = others[character];
    return {code, key: character, text: character, keyCode};
  }
  throw new Error(`no key types ${JSON.stringify(character)}`);
}

// Types the text key by key (a Shift press around each capital).
export async function typeText(browser, text) {
  for (const character of text) {
    const key = keyOf(character);
    if (key.modifiers & SHIFT) {
      const shift = {code: "ShiftLeft", key: "Shift", keyCode: 16, location: 1, modifiers: SHIFT};
      await browser.keyDown(shift);
      await browser.press(key);
      await browser.keyUp({...shift, modifiers: 0});
    } else {
      await browser.press(key);
    }
  }
}
