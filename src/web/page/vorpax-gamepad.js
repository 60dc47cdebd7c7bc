// Gamepads (the Gamepad API, "standard" mapping), polled once a frame from
// the first one connected until none is: the D-pad and the left stick's up and
// down are the Up and Down keys, held and repeating as held keys do; A (and
// the right trigger) is F1, Start is Enter, B is Escape. Where the program
// waits for any key or the space bar, any button gives it the space bar; at a
// yes/no question Y and X type "Y" and "N" with Enter. A button ends a hold
// (vorpax-hold.js) and goes no further.
import {holdKey, KEYS, pressKey} from "./vorpax-keypress.js";
import * as protocol from "./vorpax-protocol.js";

const BUTTON = {
  a: 0,
  b: 1,
  x: 2,
  y: 3,
  rightTrigger: 7,
  start: 9,
  up: 12,
  down: 13
};
const STICK_DEAD_ZONE = 0.5;

// What a pad's buttons and stick ask for: the set of held actions.
function actionsOf(pad) {
  const pressed = (index) => Boolean(pad.buttons[index]?.pressed);
  const stick = pad.axes[1] ?? 0;
  const actions = new Set();
  if (pressed(BUTTON.up) || stick < -STICK_DEAD_ZONE) actions.add("up");
  if (pressed(BUTTON.down) || stick > STICK_DEAD_ZONE) actions.add("down");
  if (pressed(BUTTON.a) || pressed(BUTTON.rightTrigger)) actions.add("fire");
  if (pressed(BUTTON.start)) actions.add("enter");
  if (pressed(BUTTON.b)) actions.add("escape");
  if (pressed(BUTTON.y)) actions.add("yes");
  if (pressed(BUTTON.x)) actions.add("no");
  if (pad.buttons.some((button) => button.pressed)) actions.add("any");
  return actions;
}

export function setUpGamepads(player) {
  let polling = false;
  let before = new Set();
  const held = new Map();  // action -> its key's release

  function releaseAll() {
    for (const release of held.values()) release();
    held.clear();
  }
  player.addEventListener("hold", releaseAll);

  // An action newly pressed, as the program waits now.
  function press(action) {
    const input = player.page.input;
    if (input === protocol.ANY_KEY_INPUT) {
      pressKey(player, KEYS.space);
    } else if (input === protocol.YES_NO_INPUT && (action === "yes" || action === "no")) {
      pressKey(player, KEYS[action]);
      pressKey(player, KEYS.enter);
    } else if (action !== "yes" && action !== "no") {
      held.set(action, holdKey(player, KEYS[action]));
    }
  }

  function poll() {
    const pads = [...(navigator.getGamepads?.() ?? [])].filter((pad) => pad && pad.connected);
    if (pads.length === 0) {
      polling = false;
      releaseAll();
      before = new Set();
      return;
    }
    const now = actionsOf(pads[0]);
    if (now.has("any") && !before.has("any")) {
      player.startSound();
      if (player.page.held) {
        player.goOn();
        before = now;  // the buttons that ended the hold do nothing more
        requestAnimationFrame(poll);
        return;
      }
    }
    for (const action of before) {
      if (!now.has(action) && held.has(action)) {
        held.get(action)();
        held.delete(action);
      }
    }
    for (const action of now) {
      if (action !== "any" && !before.has(action) && !player.page.held) press(action);
    }
    before = now;
    requestAnimationFrame(poll);
  }

  window.addEventListener("gamepadconnected", () => {
    if (polling) return;
    polling = true;
    requestAnimationFrame(poll);
  });
}
