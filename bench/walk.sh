#!/usr/bin/env bash
# The directory walk alone: FLAGO +A with a pattern that matches nothing ("X:\...*.ZZZ") over a
# generated tree of 100,000 files in 1,000 directories, against `find TREE -iname '*.zzz'` on
# the same tree. Then one directory of 100,000 files that all match, which FLAGO holds and
# sorts at once (the order must cost O(n log n)), each file getting its attribute call, and
# the same walk of that directory against find. LISTA /BARE lists the whole tree against `find`
# and against `find -printf '%p %s %T@'`, which stats every file. Prints one table row each.
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/common.sh
release_build flago lista
flago=$PWD/build-release/bin/flago
lista=$PWD/build-release/bin/lista

work=$bench_scratch/work
tree=$work/tree
make_bak_tree "$tree"
find "$tree" -iname '*.zzz' >/dev/null  # warms the host's directory caches

export TESSARY_DRIVES="X=$tree" TESSARY_CURRENT='X:\'
if [ "$("$flago" +A 'X:\...*.ZZZ' 2>&1)" != 'FLAGO: No files match X:\...*.ZZZ' ]; then
  echo "walk: unexpected FLAGO output" >&2
  exit 1
fi
# FLAGO ends with exit code 2 when nothing matches.
compare "walk of 100,000 files in 1,000 directories, nothing matches (FLAGO)" "<= 0.9" \
  "find -iname" "$flago +A 'X:\\...*.ZZZ' || [ \$? -eq 2 ]" "find $tree -iname '*.zzz'"
if [ "$("$lista" 'X:\...*.*' /BARE | wc -l)" -ne 101010 ]; then
  echo "walk: unexpected LISTA output" >&2
  exit 1
fi
compare "LISTA /BARE of 100,000 files in 1,000 directories" "--" "find" \
  "$lista 'X:\\...*.*' /BARE" "find $tree"
compare "LISTA /BARE of the same tree, against a stat per file" "<= 1.0" \
  "find -printf '%p %s %T@'" "$lista 'X:\\...*.*' /BARE" "find $tree -printf '%p %s %T@\\n'"

flat=$work/flat
mkdir -p "$flat"
(cd "$flat" && seq -f 'F%06g.TXT' 0 99999 | xargs touch)
export TESSARY_DRIVES="X=$flat"
compare "walk of one directory of 100,000 files, nothing matches (FLAGO)" "<= 0.5" \
  "find -iname" "$flago +A 'X:\\*.ZZZ' || [ \$? -eq 2 ]" "find $flat -iname '*.zzz'"
single "FLAGO +A on one directory of 100,000 files" "$flago +A 'X:\\*.*' /NOLIST"
