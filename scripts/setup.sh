# Shared by ./play and ./test: installs the Debian packages the build needs and
# configures and builds the project with a CMake preset (CMakePresets.json):
# default (build/) unless $VORPAX_PRESET names another (werror, sanitize, fuzz).
# Sourced, not run.

# Packages every build needs: SDL2 for the live game's sound; the default build
# makes the tests too, and they check the renderer against libvterm (found
# through pkg-config).
VORPAX_PACKAGES=(g++ cmake ninja-build pkgconf libgtest-dev libbenchmark-dev libvterm-dev
  libsdl2-dev)
# The window game: zlib reads the console font, libpng writes screenshots,
# Xlib takes the X server's word that the window is gone.
VORPAX_PACKAGES+=(zlib1g-dev libpng-dev libx11-dev)
# The screenshots of the metainfo are drawn at build time with the console font.
VORPAX_PACKAGES+=(console-setup-linux)
# vorpax-headless --video: FFmpeg's libraries mux and encode the video (their
# encoders libvpx, libx264, libopus and Debian's FFmpeg's own AAC, FLAC and
# FFV1 come with libavcodec).
VORPAX_PACKAGES+=(libavformat-dev libavcodec-dev libavutil-dev libswresample-dev)
# The world table's server (vorpax-scores): cpp-httplib serves HTTP,
# nlohmann-json writes JSON, and the table lives in SQLite or PostgreSQL
# (libpq).
VORPAX_PACKAGES+=(libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libpq-dev)
# Nothing more for the live game today.
VORPAX_PLAY_PACKAGES=()
# The window game's font.
VORPAX_PLAY_PACKAGES+=(console-setup-linux)
# What the tests need to run, so that none is skipped: SDL2 for the audio-device
# tests; tmux, and xterm and kitty on an X server of their own (Xvfb) typed into
# with xdotool, for the live game end to end.
VORPAX_TEST_PACKAGES=(libsdl2-dev tmux xvfb xdotool xterm kitty)
# xterm's TrueType font for the pixel check of the terminal (DejaVu Sans Mono,
# whose glyphs may be wider than their cells); xwd (x11-apps, below) takes its
# window's pixels.
VORPAX_TEST_PACKAGES+=(fonts-dejavu-core)
# The window game's tests: its font, and a real window under Xvfb driven by
# xdotool and looked at with xwd.
VORPAX_TEST_PACKAGES+=(console-setup-linux x11-apps libx11-dev)
# The window's fullscreen under Xvfb: a window manager (evilwm) does it.
VORPAX_TEST_PACKAGES+=(evilwm)
# The live sound's test: a real sound server (pulseaudio, with a null sink)
# that the window plays into, and parec (pulseaudio-utils) to record it.
VORPAX_TEST_PACKAGES+=(pulseaudio pulseaudio-utils)
# The video export's tests: Debian's ffmpeg and ffprobe read the videos back.
VORPAX_TEST_PACKAGES+=(ffmpeg)
# The installed files' checks: the manual pages formatted by groff, the
# desktop entry checked by desktop-file-validate.
VORPAX_TEST_PACKAGES+=(groff-base desktop-file-utils)
# The metainfo's check: appstreamcli validates it and composes a catalog.
VORPAX_TEST_PACKAGES+=(appstream appstream-compose)
# The world table's tests run Debian's PostgreSQL server (initdb, pg_ctl) in a
# cluster of their own.
VORPAX_TEST_PACKAGES+=(postgresql)
# The web page: emscripten compiles it (its tools run on Node.js, which also
# runs the page's server) and draws with the window's console font.
VORPAX_WEB_PACKAGES=(cmake ninja-build emscripten nodejs console-setup-linux)
# The web page's tests: Debian's Chromium, headless.
VORPAX_TEST_PACKAGES+=("${VORPAX_WEB_PACKAGES[@]}" chromium)
# The published page's tests: Debian's Firefox ESR, driven over WebDriver BiDi,
# which it speaks itself.
VORPAX_TEST_PACKAGES+=(firefox-esr)
# The JavaScript's lint and layout check: ESLint (.eslintrc.json) and
# clang-format (the JavaScript section of .clang-format).
VORPAX_TEST_PACKAGES+=(eslint clang-format)
# The Debian packages (scripts/package.sh): debootstrap makes the clean chroot
# they are built in, diffoscope tells how two builds differ, lintian,
# hardening-check (devscripts) and piuparts check them.
VORPAX_PACKAGE_PACKAGES=(dpkg-dev debootstrap diffoscope-minimal lintian devscripts piuparts)

# The packages given that are not installed, each once.
vorpax_missing_packages() {
  local pkg
  local -A seen=()
  for pkg in "$@"; do
    [ -n "${seen[$pkg]:-}" ] && continue
    seen[$pkg]=1
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      printf '%s\n' "$pkg"
    fi
  done
}

# Installs what is missing when run as root; otherwise prints the apt-get line to run.
# apt-get's own output is kept in a temporary log and shown only when it fails.
vorpax_ensure_packages() {
  command -v dpkg-query >/dev/null 2>&1 || return 0  # not a Debian system: trust the toolchain
  local missing
  mapfile -t missing < <(vorpax_missing_packages "$@")
  [ "${#missing[@]}" -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  local log
  log="$(mktemp "${TMPDIR:-/tmp}/vorpax-apt-XXXXXX.log")"
  if ! {
    DEBIAN_FRONTEND=noninteractive apt-get update -q &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  } </dev/null >"$log" 2>&1; then
    echo "Installing ${missing[*]} failed; apt-get said:" >&2
    cat "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
}

# The published page's audit: Lighthouse, pinned by tests/web/audit/'s
# package.json and package-lock.json, installed with npm into build-web/audit/
# (again only when the lock file changes). Some builds of Node.js bring npm;
# with Debian's nodejs it is Debian's npm.
vorpax_install_audit() {
  command -v npm >/dev/null 2>&1 || vorpax_ensure_packages npm
  local dir=build-web/audit
  cmp -s tests/web/audit/package-lock.json "$dir/node_modules/.vorpax-lock.json" && return 0
  mkdir -p "$dir"
  cp tests/web/audit/package.json tests/web/audit/package-lock.json "$dir/"
  if ! (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null); then
    echo "Installing Lighthouse (npm ci in $dir) failed" >&2
    exit 1
  fi
  cp tests/web/audit/package-lock.json "$dir/node_modules/.vorpax-lock.json"
}

# Configures (first time, or when options change) and builds the preset. The
# configure step's messages are shown, so that what it found (or why it failed)
# is seen.
vorpax_build() {
  local preset="${1:-${VORPAX_PRESET:-default}}"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -- -k 0
}
