#!/usr/bin/env bash
# LISTA's whole listing (sizes, dates and attributes) of a generated tree of 100,000 files in
# 1,000 directories against find printing each path with its size and date (a stat per file);
# both write to /dev/null. (LISTA /BARE against find has its rows in walk.sh.) Prints one
# table row.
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
summary=$("$lista" 'X:\...*.*' | awk '/ files, / { line = $0 } END { print line }')
if [ "$summary" != "  100,000 files, 0 bytes" ]; then
  echo "lista: unexpected summary of the whole listing" >&2
  exit 1
fi
compare "LISTA of 100,000 files in 1,000 directories, whole listing (sizes, dates, attributes)" \
  - "find -printf '%p %s %T@'" "$lista 'X:\\...*.*'" "find $tree -printf '%p %s %T@\\n'"
