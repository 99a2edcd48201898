#!/usr/bin/env bash
# RELOKA moving a directory of 10 files and one of 5,000 files to another parent on a 32 MiB
# FAT16 image: the entry relocation (three sector writes, so the time must not grow with the
# tree) against the re-creation move of the same trees (the drive marked remote) and against
# mmove on the same image, each run on a fresh copy of the image. Prints one table row each.
# BUILD_DIR chooses the Release build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/common.sh
build=${BUILD_DIR:-build-release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARY_TESTS=OFF >/dev/null
cmake --build "$build" --target reloka >/dev/null
reloka=$PWD/$build/bin/reloka

work=$bench_scratch/work
mkdir -p "$work"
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

# check IMAGE COUNT: the image is sound and \DST\SRC holds the COUNT files.
check() {
  fsck.fat -n "$1" >/dev/null || { echo "move_tree: $1: fsck.fat found damage" >&2; exit 1; }
  local moved
  moved=$(mdir -i "$1" -b ::/DST/SRC | grep -c '\.DAT$')
  [ "$moved" -eq "$2" ] || { echo "move_tree: $1: $moved of $2 files moved" >&2; exit 1; }
}

make_image "$work/source10.img" 10
make_image "$work/source5000.img" 5000
cp "$work/source10.img" "$work/move.img"
cp "$work/source10.img" "$work/remote.img"
# Every move runs on a fresh copy of a source image: C: moves by relocating entries, D: (marked
# remote) by re-creating the tree. The programs run without a shell or wrapper.
export TESSARY_DRIVES="C=$work/move.img;D=$work/remote.img,remote" TESSARY_CURRENT='C:\'
BENCH_NO_SHELL=1
entries="$reloka 'C:\\SRC' 'C:\\DST\\' /NOLIST"
recreation="$reloka 'D:\\SRC' 'D:\\DST\\' /NOLIST"
mmove="mmove -i $work/move.img ::/SRC ::/DST/"
# fresh IMAGE COUNT: the preparation of a run on IMAGE (move or remote) with COUNT files. The
# copy is written out before the run, so that the host's write-back of the preparation's 10 MB
# does not fall into the timed move (it made the 5,000-file move about 1.4 times the 10-file one
# with nothing else different).
fresh() { echo "sh -c 'cp $work/source$2.img $work/$1.img && sync $work/$1.img'"; }

for move in "entries move" "recreation remote" "mmove move"; do
  read -r how image <<<"$move"
  for count in 10 5000; do
    sh -c "$(fresh "$image" "$count") && ${!how} >/dev/null"
    check "$work/$image.img" "$count"
  done
done

compare "RELOKA of a 5,000-file tree on FAT16 against the same move of 10 files" "about 1" \
  "RELOKA, 10 files" "$entries" "$entries" "$(fresh move 5000)" "$(fresh move 10)"
compare "RELOKA of a 5,000-file tree on FAT16 (entry relocation)" - "its re-creation move" \
  "$entries" "$recreation" "$(fresh move 5000)" "$(fresh remote 5000)"
compare "RELOKA of a 5,000-file tree on FAT16 (entry relocation)" "<= 1" "mmove" \
  "$entries" "$mmove" "$(fresh move 5000)" "$(fresh move 5000)"
compare "RELOKA re-creation move of 10 files" - "mmove" "$recreation" "$mmove" \
  "$(fresh remote 10)" "$(fresh move 10)"
