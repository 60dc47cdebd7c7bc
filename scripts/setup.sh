# Shared by ./play and ./test: installs the Debian packages the build needs and
# configures and builds the project in build/ (or $VORPAX_BUILD_DIR).
# Sourced, not run.

# Packages every build needs (tmux runs the live game in the end-to-end tests).
# ./play adds the ones only the live game uses.
VORPAX_PACKAGES=(g++ cmake ninja-build libgtest-dev libbenchmark-dev tmux)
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

# Configures (first time, or when options change) and builds.
vorpax_build() {
  local dir="${VORPAX_BUILD_DIR:-build}"
  cmake -S . -B "$dir" -G Ninja -DVORPAX_WERROR="${VORPAX_WERROR:-OFF}" \
    -DVORPAX_SANITIZE="${VORPAX_SANITIZE:-OFF}" "$@" >/dev/null
  cmake --build "$dir" -- -k 0
}
