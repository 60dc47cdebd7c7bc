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
  // The keys go to the program, not to the slider, once it has been set.
  slider.addEventListener("change", () => player.canvas.focus({preventScroll: true}));
  player.addEventListener("sound", apply);
  apply();
}
