#!/usr/bin/env bash
# A 2 TiB FAT32 volume (mkfs.fat on a sparse file, 32 KiB clusters, 67 million of them): the
# peak memory and time of a listing, a copy of 1,000 files into it and their deletion, with
# the free space that ZAPF reports checked against mdir's. Then the same with 16 KiB clusters
# (a 512 MiB FAT) and FSInfo's free count unknown, so that the free space is counted. The
# images take up to about 1 GB of the temporary folder's disk. Prints one line per run.
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/common.sh
release_build lista replix zapf
bin=$PWD/build-release/bin
if [ ! -x /usr/bin/time ]; then
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time </dev/null
  else
    echo "big_volume: /usr/bin/time is missing (apt-get install time)" >&2
    exit 1
  fi
fi

mkdir -p "$bench_scratch/files"
(cd "$bench_scratch/files" && for i in $(seq -w 0 999); do printf 'file %s\n' "$i" >"F$i.DAT"; done)

measure() {
  local label=$1
  shift
  # The listing of the empty root ends with "No files match" (exit 2).
  /usr/bin/time -f "$label: peak %M KiB, %e s" "$@" >"$bench_scratch/out" 2>"$bench_scratch/err" ||
    true
  tail -n 1 "$bench_scratch/err"
}

# volume LABEL MKFS-OPTION...: the four runs on a fresh 2 TiB volume made with the options.
volume() {
  local label=$1
  shift
  local image=$bench_scratch/big.img
  rm -f "$image"
  truncate -s 2T "$image"
  mkfs.fat -F 32 "$@" "$image" >/dev/null
  if [ "$label" = "16 KiB clusters, free count unknown" ]; then
    # FSInfo (sector 1) keeps its free count at byte 488: all ones is "unknown".
    printf '\xff\xff\xff\xff' | dd of="$image" bs=1 seek=$((512 + 488)) conv=notrunc status=none
  fi
  export TESSARY_DRIVES="X=$image;H=$bench_scratch/files"
  echo "$label"
  measure "  listing of the empty root" "$bin/lista" 'X:\'
  measure "  copy of 1,000 files" "$bin/replix" 'H:\*.DAT' 'X:\' /NOLIST
  measure "  listing of 1,000 files" "$bin/lista" 'X:\*.DAT'
  measure "  deletion of 1,000 files" "$bin/zapf" 'X:\*.DAT' /NOCONFIRM /NOLIST
  local free mfree
  free=$(grep -Eo '[0-9,]+ bytes free' "$bench_scratch/out" | tr -d ', bytesfre' || true)
  mfree=$(mdir -i "$image" :: 2>/dev/null | grep -Eo '[0-9 ]+ bytes free' | tr -d ' bytesfre')
  echo "  free space: ZAPF ${free:-?} bytes, mdir ${mfree:-?} bytes"
  echo "  $(fsck.fat -n "$image" | tail -n 1)"
  rm -f "$image"
}

volume "32 KiB clusters (mkfs.fat's choice)"
volume "16 KiB clusters, free count unknown" -s 32
