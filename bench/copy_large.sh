#!/usr/bin/env bash
# REPLIX on 1 GiB in 8 files: (a) /NOVERIFY against cp, cp --reflink=never and dd bs=1M, (b)
# with its read-back verification against cp followed by cmp. Prints one table row each.
source "$(dirname "$0")/copy_common.sh"

mkdir -p "$work/src"
for i in 1 2 3 4 5 6 7 8; do
  head -c $((128 << 20)) /dev/urandom >"$work/src/part$i.dat"
done
cat "$work"/src/* >/dev/null  # both sides read from the page cache

export TESSARY_DRIVES="X=$work" TESSARY_CURRENT='X:\'
fresh="rm -rf $work/r $work/t; mkdir $work/t"
ours="$replix 'X:\\SRC\\*.*' 'X:\\R\\' /CREATE /NOLIST /NOVERIFY"
dd_copy="for f in $work/src/*; do dd if=\$f of=$work/t/\${f##*/} bs=1M status=none; done"
verify_cp="cp $work/src/* $work/t/ && for f in $work/src/*; do cmp \$f $work/t/\${f##*/}; done"

sh -c "$fresh; $ours" >/dev/null
same_tree "$work/src" "$work/r"

compare "REPLIX (a) 1 GiB in 8 files, /NOVERIFY" "<= 1.1" cp "$ours" "cp $work/src/* $work/t/" "$fresh"
compare "REPLIX (a) the same" "<= 1.0" "cp --reflink=never" "$ours" \
  "cp --reflink=never $work/src/* $work/t/" "$fresh"
compare "REPLIX (a) the same" - "dd bs=1M" "$ours" "$dd_copy" "$fresh"
compare "REPLIX (b) 1 GiB in 8 files, verified" "<= 1.3" "cp + cmp" \
  "$replix 'X:\\SRC\\*.*' 'X:\\R\\' /CREATE /NOLIST" "$verify_cp" "$fresh"
