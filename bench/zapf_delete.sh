#!/usr/bin/env bash
# ZAPF /NOCONFIRM /NOLIST deleting the .BAK files of a generated tree of 100,000 files (one in
# ten a .BAK, 100 files in each of 1,000 directories) against `find -iname '*.bak' -delete` on
# an identical tree. Prints both times and their ratio from one run (goal: within 1.5x).
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/common.sh
release_build zapf
zapf=$PWD/build-release/bin/zapf

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seconds since the epoch, with nanoseconds.
now() { date +%s.%N; }

make_bak_tree "$work/zapf"
cp -a "$work/zapf" "$work/find"

start=$(now)
/usr/bin/time -f %M -o "$work/peak" env TESSARY_DRIVES="X=$work/zapf" TESSARY_CURRENT='X:\' \
  "$zapf" 'X:\...*.BAK' /NOCONFIRM /NOLIST
middle=$(now)
find "$work/find" -iname '*.bak' -delete
end=$(now)

left_zapf=$(find "$work/zapf" -type f | wc -l)
left_find=$(find "$work/find" -type f | wc -l)
if [ "$left_zapf" -ne 90000 ] || [ "$left_find" -ne 90000 ]; then
  echo "zapf_delete: expected 90000 files left, zapf left $left_zapf, find $left_find" >&2
  exit 1
fi

awk -v s="$start" -v m="$middle" -v e="$end" -v peak="$(tail -n 1 "$work/peak")" 'BEGIN {
  z = m - s; f = e - m
  printf "zapf %.3f s, find %.3f s, ratio %.2f (goal 1.5), zapf peak %d KiB\n", z, f, z / f, peak
}'
