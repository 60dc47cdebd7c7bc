// The hold: while a game is played (not while a recording is replayed), the
// page holds the program when it is hidden or loses the focus, and at the
// Pause key (Ctrl+Pause stays Ctrl-Break, the program's). Program time stands
// still and the sound with it until the player taps or presses a key (or a
// gamepad's button), which goes no further: the program never sees it.
export function setUpHold(player) {
  const overlay = document.getElementById("paused");
  let swallowedUp = null;  // the code of the key that ended the hold, whose keyup goes nowhere
  let soundWasOn = false;

  function hold() {
    if (player.page.held || !player.playing()) return;
    player.setHeld(true);
    overlay.hidden = false;
    player.dispatchEvent(new Event("hold"));  // the controls let go of their keys
    const sound = player.sound();
    soundWasOn = sound !== null && sound.context.state === "running";
    if (soundWasOn) sound.context.suspend().catch(() => {});
  }

  function goOn() {
    if (!player.page.held) return;
    player.setHeld(false);
    overlay.hidden = true;
    const sound = player.sound();
    if (soundWasOn && sound) sound.context.resume().catch(() => {});
    soundWasOn = false;
  }
  player.goOn = goOn;

  document.addEventListener("visibilitychange", () => {
    if (document.hidden) hold();
  });
  window.addEventListener("blur", hold);
  window.addEventListener("pagehide", hold);
  // A run started afresh is not held.
  player.addEventListener("start", () => {
    player.setHeld(false);
    overlay.hidden = true;
  });

  // Before the page's own listeners (capture on the window comes first).
  window.addEventListener("keydown", (event) => {
    if (player.page.held) {
      event.preventDefault();
      event.stopImmediatePropagation();
      swallowedUp = event.code;
      goOn();
    } else if (event.code === "Pause" && !event.ctrlKey && player.playing()) {
      event.preventDefault();
      event.stopImmediatePropagation();
      swallowedUp = event.code;
      hold();
    }
  }, {capture: true});
  window.addEventListener("keyup", (event) => {
    if (swallowedUp === null || event.code !== swallowedUp) return;
    swallowedUp = null;
    event.preventDefault();
    event.stopImmediatePropagation();
  }, {capture: true});
  // A tap or a click goes on, and the click that follows it reaches nothing.
  window.addEventListener("pointerdown", (event) => {
    if (!player.page.held) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    goOn();
    const swallow = (click) => {
      click.preventDefault();
      click.stopImmediatePropagation();
    };
    window.addEventListener("click", swallow, {capture: true, once: true});
    setTimeout(() => window.removeEventListener("click", swallow, {capture: true}), 1000);
  }, {capture: true});
}
