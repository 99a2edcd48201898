#!/usr/bin/env bash
# REPLIX copying a tree of 20,000 files of 4 KiB in 200 directories (structure kept, with
# /NOVERIFY, like for like) against cp -r. Prints one table row.
source "$(dirname "$0")/copy_common.sh"

make_block_tree "$work/src"
cat "$work"/src/*/* >/dev/null

export TESSARY_DRIVES="X=$work" TESSARY_CURRENT='X:\'
fresh="rm -rf $work/r $work/t"
ours="$replix 'X:\\SRC\\...*.*' 'X:\\R\\' /CREATE /NOLIST /NOVERIFY"
sh -c "$fresh; $ours" >/dev/null
same_tree "$work/src" "$work/r"

compare "REPLIX (c) 20,000 files of 4 KiB in 200 directories" "<= 1.2" "cp -r" "$ours" \
  "cp -r $work/src $work/t" "$fresh"
