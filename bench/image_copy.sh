#!/usr/bin/env bash
# REPLIX copying 2,000 files of 1 to 16 KiB (20 directories) from a host directory into a fresh
# 32 MiB FAT16 image, and back out of it, 20,000 files of 4 KiB (200 directories) into a
# fresh 256 MiB FAT16 image and a fresh 256 MiB FAT32 one, and with /DIRECTORIES 1,020
# directories, 520 of them without a file, against mcopy -s doing the same; then the 2,000 files
# into an image with `sync` against the same without, and (as root, with losetup) onto a loop
# device against the same onto the image file. Prints one table row each.
source "$(dirname "$0")/copy_common.sh"

for d in $(seq -w 0 19); do
  mkdir -p "$work/host/src/d$d"
  for f in $(seq -w 0 99); do
    head -c $(((10#$d * 100 + 10#$f) % 16 * 1024 + 1024)) /dev/urandom >"$work/host/src/d$d/f$f.dat"
  done
done
make_block_tree "$work/host/many"
cat "$work"/host/*/*/* >/dev/null

export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null
mkfs.fat -C -F 16 -i 1234ABCD "$work/blank.img" 32768 >/dev/null
mkfs.fat -C -F 16 -i 1234ABCD "$work/blank256.img" 262144 >/dev/null
fresh="cp $work/blank.img $work/ours.img && cp $work/blank.img $work/theirs.img"
fresh256="cp $work/blank256.img $work/ours.img && cp $work/blank256.img $work/theirs.img"

export TESSARY_DRIVES="H=$work/host;I=$work/ours.img" TESSARY_CURRENT='H:\'
into="$replix 'H:\\SRC\\...*.*' 'I:\\SRC\\' /CREATE /NOLIST /NOVERIFY"
sh -c "$fresh && $into" >/dev/null
fsck.fat -n "$work/ours.img" >/dev/null
mcopy -s -m -i "$work/theirs.img" "$work/host/src" ::/
cp "$work/ours.img" "$work/filled.img"

compare "REPLIX 2,000 files of 1-16 KiB, host into a FAT16 image" "<= 0.5" "mcopy -s" "$into" \
  "mcopy -s -m -i $work/theirs.img $work/host/src ::/" "$fresh"

# Out of the image: both read the same filled image.
export TESSARY_DRIVES="H=$work/host;I=$work/filled.img"
out_fresh="rm -rf $work/host/back $work/mback && mkdir $work/mback"
out="$replix 'I:\\SRC\\...*.*' 'H:\\BACK\\' /CREATE /NOLIST /NOVERIFY"
sh -c "$out_fresh && $out" >/dev/null
same_tree "$work/host/src" "$work/host/back"
compare "REPLIX the same files out of the image to the host" "<= 0.5" "mcopy -s" "$out" \
  "mcopy -s -m -i $work/filled.img ::/src $work/mback/" "$out_fresh"

export TESSARY_DRIVES="H=$work/host;I=$work/ours.img"
many="$replix 'H:\\MANY\\...*.*' 'I:\\MANY\\' /CREATE /NOLIST /NOVERIFY"
sh -c "$fresh256 && $many" >/dev/null
fsck.fat -n "$work/ours.img" >/dev/null
compare "REPLIX 20,000 files of 4 KiB, host into a 256 MiB FAT16 image" "<= 0.5" "mcopy -s" \
  "$many" "mcopy -s -m -i $work/theirs.img $work/host/many ::/" "$fresh256"

mkfs.fat -C -F 32 -i 1234ABCD "$work/blank32.img" 262144 >/dev/null
fresh32="cp $work/blank32.img $work/ours.img && cp $work/blank32.img $work/theirs.img"
sh -c "$fresh32 && $many" >/dev/null
fsck.fat -n "$work/ours.img" >/dev/null
compare "REPLIX 20,000 files of 4 KiB, host into a 256 MiB FAT32 image" "<= 0.5" "mcopy -s" \
  "$many" "mcopy -s -m -i $work/theirs.img $work/host/many ::/" "$fresh32"

# 20 directories of 50 each, every second one holding one file of 1 KiB.
for d in $(seq -w 0 19); do
  for s in $(seq -w 0 49); do
    mkdir -p "$work/host/dirs/d$d/s$s"
    if ((10#$s % 2 == 0)); then head -c 1024 /dev/urandom >"$work/host/dirs/d$d/s$s/f.dat"; fi
  done
done
dirs="$replix 'H:\\DIRS\\...*.*' 'I:\\DIRS\\' /CREATE /NOLIST /NOVERIFY /DIRECTORIES"
sh -c "$fresh && $dirs" >/dev/null
fsck.fat -n "$work/ours.img" >/dev/null
[ "$(mdir -/ -b -i "$work/ours.img" ::/DIRS | grep -c '/$')" = 1020 ]
compare "REPLIX /DIRECTORIES 1,020 directories (520 without a file) into a FAT16 image" "<= 1.2" \
  "mcopy -s" "$dirs" "mcopy -s -m -i $work/theirs.img $work/host/dirs ::/" "$fresh"

# With `sync` every batch is made durable: the same 2,000 files, against the run without it.
export TESSARY_DRIVES="H=$work/host;I=$work/ours.img,sync"
synced="$replix 'H:\\SRC\\...*.*' 'I:\\SRC\\' /CREATE /NOLIST /NOVERIFY"
plain="env TESSARY_DRIVES='H=$work/host;I=$work/ours.img' $synced"
sh -c "$fresh && $synced" >/dev/null
fsck.fat -n "$work/ours.img" >/dev/null
compare "REPLIX the 2,000 files into a FAT16 image with sync" "<= 1.5" "no sync" "$synced" \
  "$plain" "$fresh"

# A device flushes as `sync` does: the loop device over an image file, against that file.
cp "$work/blank.img" "$work/loop.img"
if [ "$(id -u)" -eq 0 ] && loop=$(losetup -f --show "$work/loop.img" 2>/dev/null); then
  trap 'losetup -d "$loop"; rm -rf "$bench_scratch"' EXIT
  export TESSARY_DRIVES="H=$work/host;I=$loop"
  device="$replix 'H:\\SRC\\...*.*' 'I:\\SRC\\' /CREATE /NOLIST /NOVERIFY"
  fresh_device="dd if=$work/blank.img of=$loop bs=1M conv=fsync status=none"
  sh -c "$fresh_device && $device" >/dev/null
  fsck.fat -n "$loop" >/dev/null
  compare "REPLIX the 2,000 files onto a loop device" "<= 2.0" "image file" "$device" "$plain" \
    "$fresh_device" "$fresh"
else
  echo "bench: the loop device row needs root and losetup" >&2
fi
