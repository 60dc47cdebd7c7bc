# Shared by ./play and ./test: installs the Debian packages the build needs and
# configures and builds the project with a CMake preset (CMakePresets.json):
# default (build/) unless $VORPAX_PRESET names another (werror, sanitize, fuzz).
# Sourced, not run.

# Packages every build needs (tmux runs the live game in the end-to-end tests).
# ./play adds the ones only the live game uses.
VORPAX_PACKAGES=(g++ cmake ninja-build libgtest-dev libbenchmark-dev tmux libsdl2-dev)
# Sound for the live game; without it the game builds and plays silently.
VORPAX_PLAY_PACKAGES=(libsdl2-dev)

vorpax_missing_packages() {
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      printf '%s\n' "$pkg"
    fi
  done
}

# Installs what is missing when run as root; otherwise prints the apt-get line to run.
vorpax_ensure_packages() {
  command -v dpkg-query >/dev/null 2>&1 || return 0  # not a Debian system: trust the toolchain
  local missing
  mapfile -t missing < <(vorpax_missing_packages "$@")
  [ "${#missing[@]}" -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

# Configures (first time, or when options change) and builds the preset.
vorpax_build() {
  local preset="${1:-${VORPAX_PRESET:-default}}"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -- -k 0
}
