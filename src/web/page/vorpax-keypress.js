// The keys the page's own controls send (vorpax-touch.js, vorpax-gamepad.js),
// as KeyboardEvent names them, and a key held down on them: pressed at once,
// then again and again as a held key repeats on the PC (the keyboard's
// typematic defaults: half a second, then 10.9 times a second) until it is
// let go.
export const KEYS = {
  up: {code: "ArrowUp", key: "ArrowUp"},
  down: {code: "ArrowDown", key: "ArrowDown"},
  fire: {code: "F1", key: "F1"},
  enter: {code: "Enter", key: "Enter"},
  escape: {code: "Escape", key: "Escape"},
  space: {code: "Space", key: " "},
  backspace: {code: "Backspace", key: "Backspace"},
  yes: {code: "KeyY", key: "Y", shift: true},
  no: {code: "KeyN", key: "N", shift: true},
};

export const REPEAT_DELAY_MS = 500;
export const REPEAT_INTERVAL_MS = 1000 / 10.9;

// One press and its release.
export function pressKey(player, key) {
  player.key("down", key);
  player.key("up", key);
}

// Holds `key` down; returns the function that lets it go.
export function holdKey(player, key) {
  player.key("down", key);
  let repeating = null;
  const delay = setTimeout(() => {
    repeating = setInterval(() => player.key("down", key), REPEAT_INTERVAL_MS);
  }, REPEAT_DELAY_MS);
  let held = true;
  return () => {
    if (!held) return;
    held = false;
    clearTimeout(delay);
    if (repeating !== null) clearInterval(repeating);
    player.key("up", key);
  };
}

// A character typed as a key: its own character, no place on the keyboard.
export function characterKey(character) {
  if (character === " ") return KEYS.space;
  return {code: "", key: character};
}
