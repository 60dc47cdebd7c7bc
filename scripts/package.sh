#!/usr/bin/env bash
# Builds the Debian package (cpack -G DEB) in the build directory of the preset
# $VORPAX_PRESET (default: build/), building the preset first, and checks it: its
# fields, the programs in usr/games, and lintian without errors.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
preset="${VORPAX_PRESET:-default}"
dir=build
[ "$preset" = default ] || dir="build-$preset"
vorpax_ensure_packages "${VORPAX_PACKAGES[@]}" "${VORPAX_PACKAGE_PACKAGES[@]}"
vorpax_build "$preset" >/dev/null
rm -f "$dir"/vorpax_*.deb
if ! output="$(cd "$dir" && cpack -G DEB 2>&1)"; then
  echo "cpack -G DEB failed:" >&2
  echo "$output" >&2
  exit 1
fi
debs=("$dir"/vorpax_*.deb)
deb="${debs[0]}"
[ -f "$deb" ] || { echo "no package in build/" >&2; exit 1; }
fail() { echo "$deb: $*" >&2; exit 1; }
[ "$(dpkg-deb -f "$deb" Package)" = vorpax ] || fail "Package is not vorpax"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "Section is not games"
depends="$(dpkg-deb -f "$deb" Depends)"
for dependency in console-setup-linux libc6 libsdl2-2.0-0 libpng16-16 zlib1g; do
  grep -Eq "(^|, )$dependency( |,|$)" <<<"$depends" || fail "Depends lacks $dependency: $depends"
done
contents="$(dpkg-deb -c "$deb")"
for path in ./usr/games/vorpax ./usr/games/vorpax-window ./usr/games/vorpax-headless \
  ./usr/share/man/man6/vorpax.6.gz ./usr/share/applications/vorpax.desktop \
  ./usr/share/doc/vorpax/copyright ./usr/share/doc/vorpax/changelog.gz; do
  grep -Eq " $path\$" <<<"$contents" || fail "no $path in the package"
done
if ! report="$(lintian --fail-on error "$deb" 2>&1)"; then
  echo "$report" >&2
  fail "lintian found errors"
fi
echo "$deb: $(stat -c %s "$deb") bytes; Depends: $depends"
