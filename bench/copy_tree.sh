#!/usr/bin/env bash
# REPLIX copying a tree of 20,000 files of 4 KiB in 200 directories (structure kept, with
# /NOVERIFY, like for like) against cp -r and cp -a (which also keeps dates, as REPLIX does),
# then the first 20 of those directories (2,000 files), where the start of each run weighs
# more, against cp -r. Prints one table row each.
source "$(dirname "$0")/copy_common.sh"

make_block_tree "$work/src"
mkdir -p "$work/small"
cp -r "$work"/src/d0[01]? "$work/small/"
cat "$work"/src/*/* >/dev/null

export TESSARY_DRIVES="X=$work" TESSARY_CURRENT='X:\'
fresh="rm -rf $work/r $work/t"
ours="$replix 'X:\\SRC\\...*.*' 'X:\\R\\' /CREATE /NOLIST /NOVERIFY"
small="$replix 'X:\\SMALL\\...*.*' 'X:\\R\\' /CREATE /NOLIST /NOVERIFY"
for copy in "$ours:src" "$small:small"; do
  sh -c "$fresh; ${copy%:*}" >/dev/null
  same_tree "$work/${copy##*:}" "$work/r"
done

compare "REPLIX (c) 20,000 files of 4 KiB in 200 directories" "<= 1.0" "cp -r" "$ours" \
  "cp -r $work/src $work/t" "$fresh"
compare "REPLIX (c) the same" "<= 1.0" "cp -a" "$ours" "cp -a $work/src $work/t" "$fresh"
compare "REPLIX 2,000 files of 4 KiB in 20 directories" "<= 1.1" "cp -r" "$small" \
  "cp -r $work/small $work/t" "$fresh"
