#!/usr/bin/env bash
# REPLIX on 1 GiB in 8 files: (a) /NOVERIFY against cp, (b) with its read-back verification
# against cp followed by cmp. Prints times, ratios (goals 1.15 and 1.3) and peak memory. For
# scale, (a) is also set against dd moving the bytes through a buffer in 65,520-byte reads and
# writes, as REPLIX does (cp may copy inside the kernel without any buffer of its own).
source "$(dirname "$0")/copy_common.sh"

mkdir -p "$work/src"
for i in 1 2 3 4 5 6 7 8; do
  head -c $((128 << 20)) /dev/urandom >"$work/src/part$i.dat"
done
cat "$work"/src/* >/dev/null  # both sides read from the page cache

export TESSARY_DRIVES="X=$work" TESSARY_CURRENT='X:\'

mkdir "$work/cp_a"
timed replix_a "$replix" 'X:\SRC\*.*' 'X:\R_A\' /CREATE /NOLIST /NOVERIFY >/dev/null
timed cp_a cp "$work"/src/* "$work/cp_a/"
same_tree "$work/src" "$work/r_a"
same_tree "$work/src" "$work/cp_a"
rm -rf "$work/r_a" "$work/cp_a"

mkdir "$work/dd_a"
dd_copy() {
  for f in "$work"/src/*; do dd if="$f" of="$work/dd_a/${f##*/}" bs=65520 status=none; done
}
export -f dd_copy
export work
timed dd_a bash -c dd_copy
rm -rf "$work/dd_a"

mkdir "$work/cp_b"
verify_cp() {
  cp "$work"/src/* "$work/cp_b/"
  for f in "$work"/src/*; do cmp "$f" "$work/cp_b/${f##*/}"; done
}
export -f verify_cp
timed replix_b "$replix" 'X:\SRC\*.*' 'X:\R_B\' /CREATE /NOLIST >/dev/null
timed cp_b bash -c verify_cp
same_tree "$work/src" "$work/r_b"

report "(a) 1 GiB in 8 files, /NOVERIFY vs cp" replix_a cp_a 1.15
report "(a) the same vs dd bs=65520" replix_a dd_a -
report "(b) 1 GiB in 8 files, verified vs cp + cmp" replix_b cp_b 1.3
