#!/usr/bin/env bash
# LISTA over a generated tree of 100,000 files in 1,000 directories: /BARE (one DOS path a
# line) against find printing the paths alone and against find printing each path with its
# size and date (a stat per file), then the whole listing (sizes, dates and attributes)
# against the latter. Both write to /dev/null. Prints one table row each.
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/common.sh
release_build lista
lista=$PWD/build-release/bin/lista

work=$bench_scratch/work
tree=$work/tree
make_bak_tree "$tree"
find "$tree" >/dev/null  # warms the host's directory caches

export TESSARY_DRIVES="X=$tree" TESSARY_CURRENT='X:\'
bare="$lista 'X:\\...*.*' /BARE"
listed=$("$lista" 'X:\...*.*' /BARE | wc -l)
if [ "$listed" -ne 101010 ]; then
  echo "lista: expected 101010 paths, LISTA /BARE listed $listed" >&2
  exit 1
fi
stat_find="find $tree -printf '%p %s %T@\\n'"
compare "LISTA /BARE over 100,000 files in 1,000 directories" - "find" "$bare" "find $tree"
compare "LISTA /BARE the same" "<= 1.0" "find -printf '%p %s %T@'" "$bare" "$stat_find"
compare "LISTA the same, whole listing" - "find -printf '%p %s %T@'" "$lista 'X:\\...*.*'" \
  "$stat_find"
