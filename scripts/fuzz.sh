#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*_fuzz.cpp) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, then runs every target at once for the
# given number of seconds (default 60), each on a fresh copy of its seed corpus in
# fuzz/corpus/NAME/, so nothing is written into the repository. Fails on any
# crash, leak, timeout, memory limit or sanitizer report, and keeps the input that
# caused it in build-fuzz/artifacts/. Prints the executions of each target, a
# second and in all, and its coverage (libFuzzer's cov and ft).
#
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

seconds="${1:-60}"
case "$seconds" in
  '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 2 ;;
esac

# clang 14 keeps libFuzzer and the sanitizer runtimes in libclang-rt-14-dev; the
# exports target draws the screen in the console font and writes it with libpng.
vorpax_ensure_packages clang libclang-rt-14-dev cmake ninja-build zlib1g-dev libpng-dev \
  console-setup-linux
dir=build-fuzz
vorpax_build fuzz

work="$(mktemp -d)"
pids=()
# Whatever ends the script, no target is left running and nothing is left behind.
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
artifacts="$dir/artifacts"
mkdir -p "$artifacts"

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

targets=()
for target in "$dir"/fuzz_*; do
  [ -x "$target" ] || continue
  name="${target##*/fuzz_}"
  targets+=("$name")
  mkdir -p "$work/$name"
  if [ -d "fuzz/corpus/$name" ]; then cp -R "fuzz/corpus/$name/." "$work/$name/"; fi
  "$target" "$work/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/$name-" >"$work/$name.log" 2>&1 &
  pids+=($!)
done
if [ "${#targets[@]}" -eq 0 ]; then
  echo "no fuzz targets in $dir" >&2
  exit 1
fi

failed=0
total=0
for i in "${!targets[@]}"; do
  name="${targets[$i]}"
  status=0
  wait "${pids[$i]}" || status=$?
  executions="$(awk '/^stat::number_of_executed_units:/ { n = $2 } END { print n }' \
    "$work/$name.log")"
  executions="${executions:-0}"
  total=$((total + executions))
  # The rate, and the coverage (cov: edges, ft: features) libFuzzer last reported.
  rate="$(awk '/^stat::average_exec_per_sec:/ { n = $2 } END { print n }' "$work/$name.log")"
  coverage="$(awk '/ cov: / { for (i = 1; i < NF; ++i) { if ($i == "cov:") c = $(i + 1);
    if ($i == "ft:") f = $(i + 1) } } END { print "cov " c " ft " f }' "$work/$name.log")"
  if [ "$status" -eq 0 ]; then
    printf 'fuzz_%-16s %12s executions in %s s (%s a second, %s): ok\n' "$name" "$executions" \
      "$seconds" "${rate:-0}" "$coverage"
  else
    failed=1
    printf 'fuzz_%-16s %12s executions: FAILED (exit code %s)\n' "$name" "$executions" "$status"
    grep -E -A40 '^==[0-9]+==|runtime error|property broken|^SUMMARY' "$work/$name.log" | head -80 || true
    for artifact in "$work/$name"-*; do
      [ -e "$artifact" ] || continue
      cp "$artifact" "$artifacts/"
      echo "  the input: $artifacts/${artifact##*/} (replay: $dir/fuzz_$name $artifacts/${artifact##*/})"
    done
  fi
done
printf 'fuzz: %s executions in all\n' "$total"
exit "$failed"
