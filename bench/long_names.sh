#!/usr/bin/env bash
# REPLIX copying 3,000 small files whose long names share a prefix ("small file with a long
# name 0001.txt" ...) from a host directory into one directory of a fresh FAT16 image, against
# the same number of files with 8.3 names, and the long-named files with `sync` against the
# same without. Prints one table row each.
source "$(dirname "$0")/copy_common.sh"

count=${LONG_NAME_FILES:-3000}
mkdir -p "$work/host/long" "$work/host/short"
for i in $(seq -w 1 "$count"); do
  echo "$i" >"$work/host/long/small file with a long name $i.txt"
  echo "$i" >"$work/host/short/f$i.txt"
done

mkfs.fat -C -F 16 -i 1234ABCD "$work/blank.img" 65536 >/dev/null
fresh="cp $work/blank.img $work/ours.img"
export TESSARY_DRIVES="H=$work/host;I=$work/ours.img" TESSARY_CURRENT='H:\'
long="$replix 'H:\\LONG\\*.*' 'I:\\DIR\\' /CREATE /NOLIST /NOVERIFY"
short="$replix 'H:\\SHORT\\*.*' 'I:\\DIR\\' /CREATE /NOLIST /NOVERIFY"
for copy in "$long" "$short"; do
  sh -c "$fresh && $copy" >/dev/null
  fsck.fat -n "$work/ours.img" >/dev/null
  [ "$(MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null mdir -b -i "$work/ours.img" ::/DIR | wc -l)" = "$count" ]
done

compare "REPLIX $count long-named files sharing a prefix into one FAT16 image directory" \
  "<= 1.5" "8.3 names" "$long" "$short" "$fresh"

export TESSARY_DRIVES="H=$work/host;I=$work/ours.img,sync"
sh -c "$fresh && $long" >/dev/null
fsck.fat -n "$work/ours.img" >/dev/null
compare "REPLIX $count long-named files into one FAT16 image directory with sync" "<= 1.5" \
  "no sync" "$long" "env TESSARY_DRIVES='H=$work/host;I=$work/ours.img' $long" "$fresh"
