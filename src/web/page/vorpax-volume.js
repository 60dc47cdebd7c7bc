// The speaker's volume beside the status line: a slider from silent to full
// in steps of a tenth, kept in the browser's storage and applied to the sound
// whenever it is on.
const STORED = "vorpax/volume";

function storedVolume() {
  try {
    const value = Number(localStorage.getItem(STORED));
    if (localStorage.getItem(STORED) !== null && value >= 0 && value <= 100) return value;
  } catch {
    // a browser that refuses the page its storage: the default
  }
  return 100;
}

export function setUpVolume(player) {
  const slider = document.getElementById("volume");
  slider.value = String(storedVolume());
  function apply() {
    const level = Number(slider.value);
    player.page.volume = level;
    slider.title = level === 0 ? "Volume: muted" : `Volume: ${level}%`;
    slider.setAttribute("aria-valuetext", slider.title);
    player.sound()?.setVolume(level / 100);
  }
  slider.addEventListener("input", () => {
    apply();
    try {
      localStorage.setItem(STORED, slider.value);
    } catch {
      // kept for this page only
    }
  });
  // The slider's own keys are its own while it has the focus (the page takes
  // every other key for the program); set with a finger or the mouse, it
  // hands the focus back to the picture, so that the keys go to the program.
  const OWN_KEYS =
      ["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Home", "End", "PageUp", "PageDown"];
  window.addEventListener("keydown", (event) => {
    if (event.target === slider && OWN_KEYS.includes(event.key)) event.stopImmediatePropagation();
  }, {capture: true});
  slider.addEventListener("pointerup", () => player.canvas.focus({preventScroll: true}));
  player.addEventListener("sound", apply);
  apply();
}
