#!/usr/bin/env bash
# The directory walk alone: FLAGO +A with a pattern that matches nothing ("X:\...*.ZZZ") over a
# generated tree of 100,000 files in 1,000 directories, against `find TREE -iname '*.zzz'` on
# the same tree. Prints both times, their ratio from one run (goal: within 1.5x) and the peak
# memory of each. Then one directory of 100,000 files that all match, which FLAGO holds and
# sorts at once (the order must cost O(n log n)), each file getting its attribute call.
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/common.sh
release_build flago
flago=$PWD/build-release/bin/flago

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree

make_bak_tree "$tree"

# Runs a command under /usr/bin/time; prints "seconds peak-kilobytes".
measure() {
  local report=$work/time.txt
  /usr/bin/time -f '%e %M' -o "$report" "$@" >/dev/null 2>"$work/stderr.txt" || true
  tail -n 1 "$report"  # after a "Command exited with non-zero status" line
}

# A first walk of each warms the host's directory caches for both.
find "$tree" -iname '*.zzz' >/dev/null
read -r flago_s flago_kb < <(measure env TESSARY_DRIVES="X=$tree" TESSARY_CURRENT='X:\' \
  "$flago" +A 'X:\...*.ZZZ')
if ! grep -qx 'FLAGO: No files match X:\\...\*.ZZZ' "$work/stderr.txt"; then
  echo "walk: unexpected FLAGO output:" >&2
  cat "$work/stderr.txt" >&2
  exit 1
fi
read -r find_s find_kb < <(measure find "$tree" -iname '*.zzz')

awk -v f="$flago_s" -v fk="$flago_kb" -v g="$find_s" -v gk="$find_kb" 'BEGIN {
  if (g < 0.01) g = 0.01
  printf "flago %.2f s (peak %d KiB), find %.2f s (peak %d KiB), ratio %.2f (goal 1.5)\n",
    f, fk, g, gk, f / g
}'

flat=$work/flat
mkdir -p "$flat"
(cd "$flat" && seq -f 'F%06g.TXT' 0 99999 | xargs touch)
read -r flat_s flat_kb < <(measure env TESSARY_DRIVES="X=$flat" TESSARY_CURRENT='X:\' \
  "$flago" +A 'X:\*.*' /NOLIST)
printf 'flago on one directory of 100,000 files, all changed: %.2f s (peak %d KiB)\n' \
  "$flat_s" "$flat_kb"
