#!/usr/bin/env bash
# REPLIX copying 2,000 files of 1 to 16 KiB (20 directories) from a host directory into a fresh
# 32 MiB FAT16 image, and back out of it, against mcopy -s doing the same with an identical
# fresh image. Prints both times and the ratio for each way (goal 0.5: twice as fast).
source "$(dirname "$0")/copy_common.sh"

for d in $(seq -w 0 19); do
  mkdir -p "$work/src/d$d"
  for f in $(seq -w 0 99); do
    head -c $(((10#$d * 100 + 10#$f) % 16 * 1024 + 1024)) /dev/urandom >"$work/src/d$d/f$f.dat"
  done
done
cat "$work"/src/*/* >/dev/null

export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null
for image in ours theirs; do
  mkfs.fat -C -F 16 -i 1234ABCD "$work/$image.img" 32768 >/dev/null
done
mkdir "$work/host"
mv "$work/src" "$work/host/src"

export TESSARY_DRIVES="H=$work/host;I=$work/ours.img" TESSARY_CURRENT='H:\'
timed replix_in "$replix" 'H:\SRC\...*.*' 'I:\SRC\' /CREATE /NOLIST /NOVERIFY >/dev/null
timed mcopy_in mcopy -s -m -i "$work/theirs.img" "$work/host/src" ::/
timed replix_out "$replix" 'I:\SRC\...*.*' 'H:\BACK\' /CREATE /NOLIST /NOVERIFY >/dev/null
mkdir "$work/mback"
timed mcopy_out mcopy -s -m -i "$work/theirs.img" ::/src "$work/mback/"

fsck.fat -n "$work/ours.img" >/dev/null
same_tree "$work/host/src" "$work/host/back"
same_tree "$work/host/src" "$work/mback/src"

report "2,000 files of 1-16 KiB, host into a FAT16 image, vs mcopy -s" replix_in mcopy_in 0.5
report "the same files out of the image to the host, vs mcopy -s" replix_out mcopy_out 0.5
