#!/usr/bin/env bash
# Builds the Debian packages from debian/ with dpkg-buildpackage -us -uc -b in
# a clean chroot that has only the build-essential base and the Build-Depends
# (its tests run there, as dh_auto_test runs them), builds them a second time
# in the same chroot at another path, under another umask, time zone, host
# name and time, and compares the two byte for byte (diffoscope says how they
# differ). Then checks the packages: lintian --pedantic with info tags (no
# warning, no hardening tag), hardening-check on every program, the
# programs' and the metainfo's places, and piuparts (install and purge in a
# minimal system). The packages land in build-package/.
# Needs root (debootstrap, chroot, mounts).
#
# The debootstrap base (buildd variant, no build dependency in it) is kept in
# $VORPAX_CHROOT_CACHE (default /var/cache/vorpax-package) between runs, with
# the archive's packages apt downloaded: both come signed from Debian's
# archive and are checked by debootstrap and apt against its keys, the base is
# upgraded at every run and made afresh once a week, and every build starts
# from an unpacked copy, so nothing of one run reaches the next.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
[ "$(id -u)" -eq 0 ] || { echo "scripts/package.sh needs root (debootstrap, chroot)" >&2; exit 1; }
vorpax_ensure_packages "${VORPAX_PACKAGE_PACKAGES[@]}"

suite=bookworm
arch="$(dpkg --print-architecture)"
jobs="$(nproc)"
out="$PWD/build-package"
cache="${VORPAX_CHROOT_CACHE:-/var/cache/vorpax-package}"
# The archive this machine installs from, as its apt sources name it.
mirror="$(awk '/^URIs:/ && !found { print $2; found = 1 }' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)"
[ -n "$mirror" ] || mirror="$(awk '$1 == "deb" && !found { print $2; found = 1 }' /etc/apt/sources.list)"
base="$cache/base-$suite-$arch-buildd.tar"
log() { echo "package: $*"; }

mkdir -p "$cache/archives/partial"
if [ ! -f "$base" ] || [ -n "$(find "$base" -mtime +6)" ]; then
  log "debootstrap $suite ($arch) into the cache"
  fresh="$(mktemp -d "$cache/fresh.XXXXXX")"
  if ! debootstrap --variant=buildd --arch="$arch" "$suite" "$fresh/root" "$mirror" \
    >"$fresh/debootstrap.log" 2>&1; then
    cat "$fresh/debootstrap.log" >&2
    rm -rf "$fresh"
    exit 1
  fi
  rm -f "$fresh"/root/var/cache/apt/archives/*.deb
  tar -C "$fresh/root" -cf "$fresh/base.tar" .
  mv "$fresh/base.tar" "$base"
  rm -rf "$fresh"
fi

work="$(mktemp -d /var/tmp/vorpax-package.XXXXXX)"
root="$work/root"
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
bind() {
  mkdir -p "$root$2"
  mount --bind "$1" "$root$2"
  mounted+=("$root$2")
}

mkdir -p "$root"
tar -C "$root" -xf "$base"
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
bind /dev /dev
bind /dev/pts /dev/pts
bind "$cache/archives" /var/cache/apt/archives
cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/" 2>/dev/null ||
  cp /etc/apt/sources.list "$root/etc/apt/"
rm -f "$root/etc/apt/apt.conf.d/docker-clean"
cp /etc/resolv.conf "$root/etc/resolv.conf"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"; }
apt_in_root() {
  if ! in_root sh -c "DEBIAN_FRONTEND=noninteractive apt-get -q -y -o APT::Keep-Downloaded-Packages=true $*" \
    >"$work/apt.log" 2>&1; then
    cat "$work/apt.log" >&2
    exit 1
  fi
}

# The tree as git has it, with what is changed and not yet committed.
source_tree() {
  mkdir -p "$1"
  git ls-files -z --cached --others --exclude-standard |
    tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -C "$1" -xf -
}
first=/build/vorpax
second=/srv/reproducible/other-folder/vorpax
source_tree "$root$first"
source_tree "$root$second"

log "apt: upgrade the base, install the Build-Depends"
started="$(date +%s)"
apt_in_root "update"
apt_in_root "dist-upgrade --no-install-recommends"
apt_in_root "build-dep --no-install-recommends $first"
log "apt: $(($(date +%s) - started)) s"

# The first build, with its tests: umask 022, UTC.
log "dpkg-buildpackage -us -uc -b in $first"
started="$(date +%s)"
if ! in_root sh -c "umask 022 && cd $first && TZ=UTC DEB_BUILD_OPTIONS=parallel=$jobs \
    dpkg-buildpackage -us -uc -b" >"$work/first.log" 2>&1; then
  tail -n 200 "$work/first.log" >&2
  log "the first build failed (the log's end is above)"
  exit 1
fi
log "first build: $(($(date +%s) - started)) s"

# The second: elsewhere, umask 002, 14 hours ahead of UTC, another host name,
# a clock a day and a half off, and without the tests (they change nothing
# that is shipped).
apt_in_root "install --no-install-recommends faketime"
log "dpkg-buildpackage -us -uc -b in $second"
started="$(date +%s)"
if ! unshare --uts chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  LC_ALL=C.UTF-8 sh -c "hostname other-builder && umask 002 && cd $second && \
    TZ=Pacific/Kiritimati DEB_BUILD_OPTIONS='parallel=$jobs nocheck' \
    faketime -f '+36h' dpkg-buildpackage -us -uc -b" >"$work/second.log" 2>&1; then
  tail -n 200 "$work/second.log" >&2
  log "the second build failed (the log's end is above)"
  exit 1
fi
log "second build: $(($(date +%s) - started)) s"

rm -rf "$out"
mkdir -p "$out/second"
cp "$root$(dirname "$first")"/*.deb "$root$(dirname "$first")"/*.changes \
  "$root$(dirname "$first")"/*.buildinfo "$out/"
cp "$root$(dirname "$second")"/*.deb "$out/second/"
cp "$work/first.log" "$out/build.log"

different=0
for deb in "$out"/*.deb; do
  name="$(basename "$deb")"
  if ! cmp -s "$deb" "$out/second/$name"; then
    different=1
    echo "$name differs between the two builds:" >&2
    diffoscope --text - "$deb" "$out/second/$name" >&2 || true
  fi
done
[ "$different" -eq 0 ] || { log "the builds are not reproducible"; exit 1; }
log "the two builds are byte-identical: $(cd "$out" && sha256sum ./*.deb | tr '\n' ' ')"

fail() { echo "package: $*" >&2; exit 1; }
game="$out/vorpax_"*"_$arch.deb"
tool="$out/vorpax-headless_"*"_$arch.deb"
server="$out/vorpax-scores_"*"_$arch.deb"
# shellcheck disable=SC2086
game="$(echo $game)" tool="$(echo $tool)" server="$(echo $server)"
[ "$(dpkg-deb -f "$game" Section)" = games ] || fail "vorpax is not in section games"
depends="$(dpkg-deb -f "$game" Depends)"
for dependency in console-setup-linux libc6 libsdl2-2.0-0 libpng16-16 zlib1g; do
  grep -Eq "(^|, )$dependency( |,|$)" <<<"$depends" || fail "vorpax: Depends lacks $dependency: $depends"
done
# The game needs none of the video export's or the server's libraries.
! grep -Eq 'libav|libpq|libsqlite|httplib' <<<"$depends" ||
  fail "vorpax depends on the tools' libraries: $depends"
# The server runs as a user systemd makes for it, its table in its state directory.
unit="$(dpkg-deb --fsys-tarfile "$server" | tar -xOf - ./lib/systemd/system/vorpax-scores.service)"
for line in DynamicUser=yes StateDirectory=vorpax-scores; do
  grep -qx "$line" <<<"$unit" || fail "vorpax-scores.service lacks $line"
done
unpacked="$work/unpacked"
for deb in "$game" "$tool" "$server"; do dpkg-deb -x "$deb" "$unpacked"; done
for path in usr/games/vorpax usr/games/vorpax-window usr/bin/vorpax-headless usr/bin/vorpax-scores \
  usr/share/man/man1/vorpax-scores.1.gz lib/systemd/system/vorpax-scores.service \
  usr/share/man/man6/vorpax.6.gz usr/share/man/man1/vorpax-headless.1.gz \
  usr/share/applications/vorpax.desktop usr/share/doc/vorpax/copyright \
  usr/share/icons/hicolor/16x16/apps/vorpax.png usr/share/icons/hicolor/256x256/apps/vorpax.png \
  usr/share/metainfo/example.c_seed_d1ae52b0.vorpax.metainfo.xml; do
  [ -e "$unpacked/$path" ] || fail "no $path in the packages"
done
for program in usr/games/vorpax usr/games/vorpax-window usr/bin/vorpax-headless \
  usr/bin/vorpax-scores; do
  # Position independent, stack protector, fortified functions, RELRO, immediate binding.
  hardening-check --quiet --nocfprotection "$unpacked/$program" >&2 ||
    fail "$program lacks hardening"
done
# The source package too, as a sponsor gets it.
source_tree "$work/source/vorpax"
(cd "$work/source" && dpkg-source -b vorpax >/dev/null)
if ! report="$(lintian --pedantic --display-info --fail-on error,warning "$out"/*.changes \
  "$work"/source/*.dsc 2>&1)" ||
  grep -Eq '^[EW]: |hardening' <<<"$report"; then
  echo "$report" >&2
  fail "lintian has warnings"
fi

# piuparts: the packages install into a minimal system, and purge without a trace.
# Its base (debootstrap's minbase) is kept beside the build's, on the same terms.
piuparts_base="$cache/piuparts-$suite-$arch.tar.gz"
piuparts_args=(-d "$suite" -m "$mirror" -l "$out/piuparts.log")
if [ ! -f "$piuparts_base" ] || [ -n "$(find "$piuparts_base" -mtime +6)" ]; then
  rm -f "$piuparts_base"
  piuparts_args+=(--save="$piuparts_base")
else
  piuparts_args+=(--basetgz="$piuparts_base")
fi
started="$(date +%s)"
if ! piuparts "${piuparts_args[@]}" "$game" "$tool" "$server" >/dev/null 2>&1; then
  tail -n 60 "$out/piuparts.log" >&2
  rm -f "$piuparts_base"
  fail "piuparts failed (its log: build-package/piuparts.log)"
fi
log "piuparts: $(grep -o 'PASS: All tests.' "$out/piuparts.log") ($(($(date +%s) - started)) s)"
for deb in "$out"/*.deb; do
  log "$(basename "$deb"): $(stat -c %s "$deb") bytes"
done
