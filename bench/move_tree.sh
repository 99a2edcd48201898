#!/usr/bin/env bash
# RELOKA moving a directory of 10 files and one of 5,000 files to another parent on a 32 MiB
# FAT16 image: the entry relocation (three sector writes, so the time must not grow with the
# tree) against the re-creation move of the same trees (the drive marked remote) and against
# mmove on the same image. One run each; prints the times, the ratios and the peak memory.
# BUILD_DIR chooses the Release build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build-release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARY_TESTS=OFF >/dev/null
cmake --build "$build" --target reloka >/dev/null
reloka=$PWD/$build/bin/reloka

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1 MTOOLSRC=/dev/null

# make_image IMAGE COUNT: a fresh image with \SRC holding COUNT files of 1 KiB, and \DST.
make_image() {
  local image=$1 count=$2 staging=$work/staging
  rm -rf "$staging"
  mkdir -p "$staging/SRC"
  head -c 1024 /dev/urandom >"$work/block"
  for ((i = 1; i <= count; i++)); do cp "$work/block" "$staging/SRC/F$i.DAT"; done
  mkfs.fat -C -F 16 "$image" 32768 >/dev/null
  mcopy -i "$image" -s "$staging/SRC" ::/
  mmd -i "$image" ::/DST
}

# move NAME COUNT OPTIONS: moves \SRC into \DST on a fresh image, keeps the wall time in
# $work/NAME.time, and checks the image and the moved tree afterwards.
move() {
  local name=$1 count=$2 options=$3 image=$work/$1.img start end
  make_image "$image" "$count"
  sync
  start=$(date +%s.%N)
  # Both run under the same wrapper, whose start-up is a part of these short times.
  if [ "$options" = mmove ]; then
    /usr/bin/time -f %M -o "$work/$name.peak" env mmove -i "$image" ::/SRC ::/DST/
  else
    /usr/bin/time -f %M -o "$work/$name.peak" env TESSARY_DRIVES="C=$image$options" \
      TESSARY_CURRENT='C:\' "$reloka" 'C:\SRC' 'C:\DST\' /NOLIST >/dev/null
  fi
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' >"$work/$name.time"
  fsck.fat -n "$image" >/dev/null || { echo "move_tree: $name: fsck.fat found damage" >&2; exit 1; }
  local moved
  moved=$(mdir -i "$image" -b ::/DST/SRC | grep -c '\.DAT$')
  [ "$moved" -eq "$count" ] || { echo "move_tree: $name: $moved of $count files moved" >&2; exit 1; }
}

move entries_10 10 ""
move entries_5000 5000 ""
move recreate_10 10 ",remote"
move recreate_5000 5000 ",remote"
move mmove_10 10 mmove
move mmove_5000 5000 mmove

t() { cat "$work/$1.time"; }
awk -v e10="$(t entries_10)" -v e5k="$(t entries_5000)" -v r10="$(t recreate_10)" \
  -v r5k="$(t recreate_5000)" -v m10="$(t mmove_10)" -v m5k="$(t mmove_5000)" \
  -v peak="$(tail -n 1 "$work/entries_5000.peak")" -v rpeak="$(tail -n 1 "$work/recreate_5000.peak")" 'BEGIN {
  printf "entry relocation: 10 files %.3f s, 5,000 files %.3f s (ratio %.2f, goal about 1)\n",
    e10, e5k, e5k / e10
  printf "re-creation:      10 files %.3f s, 5,000 files %.3f s (ratio %.2f)\n",
    r10, r5k, r5k / r10
  printf "5,000 files: re-creation takes %.1fx the entry relocation\n", r5k / e5k
  printf "mmove:            10 files %.3f s, 5,000 files %.3f s\n", m10, m5k
  printf "5,000 files: the entry relocation takes %.2fx mmove\n", e5k / m5k
  printf "peak memory, 5,000 files: entry relocation %d KiB, re-creation %d KiB\n", peak, rpeak
}'
