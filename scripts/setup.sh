# Shared by ./play and ./test: installs the Debian packages the build needs and
# configures and builds the project in build/ (or $VORPAX_BUILD_DIR).
# Sourced, not run.

# Packages every build needs: the default build makes the tests too, and they
# check the renderer against libvterm (found through pkg-config).
VORPAX_PACKAGES=(g++ cmake ninja-build pkgconf libgtest-dev libbenchmark-dev libvterm-dev)
# Sound for the live game; without it the game builds and plays silently.
VORPAX_PLAY_PACKAGES=(libsdl2-dev)
# What the tests need to run, so that none is skipped: SDL2 for the audio-device
# tests, tmux for the live game end to end.
VORPAX_TEST_PACKAGES=(libsdl2-dev tmux)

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

# Configures (first time, or when options change) and builds. The configure
# step's messages are shown, so that what it found (or why it failed) is seen.
vorpax_build() {
  local dir="${VORPAX_BUILD_DIR:-build}"
  cmake -S . -B "$dir" -G Ninja -DVORPAX_WERROR="${VORPAX_WERROR:-OFF}" \
    -DVORPAX_SANITIZE="${VORPAX_SANITIZE:-OFF}" "$@"
  cmake --build "$dir" -- -k 0
}
