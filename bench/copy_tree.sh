#!/usr/bin/env bash
# REPLIX copying a tree of 20,000 files of 4 KiB in 200 directories (structure kept, with
# /NOVERIFY, like for like) against cp -r. Prints both times, the ratio (goal 1.5) and
# REPLIX's peak memory.
source "$(dirname "$0")/copy_common.sh"

head -c 4096 /dev/urandom >"$work/block"
for d in $(seq -w 0 199); do
  mkdir -p "$work/src/d$d"
  for f in $(seq -w 0 99); do cp "$work/block" "$work/src/d$d/f$f.dat"; done
done
cat "$work"/src/*/* >/dev/null

export TESSARY_DRIVES="X=$work" TESSARY_CURRENT='X:\'
timed replix_c "$replix" 'X:\SRC\...*.*' 'X:\R_C\' /CREATE /NOLIST /NOVERIFY >/dev/null
timed cp_c cp -r "$work/src" "$work/cp_c"
same_tree "$work/src" "$work/r_c"
same_tree "$work/src" "$work/cp_c"

report "(c) 20,000 files of 4 KiB in 200 directories vs cp -r" replix_c cp_c 1.5
