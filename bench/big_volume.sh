#!/usr/bin/env bash
# A 2 TiB FAT32 volume (mkfs.fat on a sparse file, 32 KiB clusters, 67 million of them): the
# peak memory and time of a listing, a copy of 1,000 files into it and their deletion, with
# the free space that ZAPF reports checked against mdir's. The image takes about 520 MB of the
# temporary folder's disk. Prints one line per run.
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

image=$bench_scratch/big.img
truncate -s 2T "$image"
mkfs.fat -F 32 "$image" >/dev/null
mkdir -p "$bench_scratch/files"
(cd "$bench_scratch/files" && for i in $(seq -w 0 999); do printf 'file %s\n' "$i" >"F$i.DAT"; done)
export TESSARY_DRIVES="X=$image;H=$bench_scratch/files"

measure() {
  local label=$1
  shift
  /usr/bin/time -f "$label: peak %M KiB, %e s" "$@" >"$bench_scratch/out" 2>"$bench_scratch/err" ||
    true
  tail -n 1 "$bench_scratch/err"
}
measure "listing of the empty root" "$bin/lista" 'X:\'
measure "copy of 1,000 files" "$bin/replix" 'H:\*.DAT' 'X:\' /NOLIST
measure "listing of 1,000 files" "$bin/lista" 'X:\*.DAT'
measure "deletion of 1,000 files" "$bin/zapf" 'X:\*.DAT' /NOCONFIRM /NOLIST
free=$(grep -Eo '[0-9,]+ bytes free' "$bench_scratch/out" | tr -d ', bytesfre' || true)
mfree=$(mdir -i "$image" :: 2>/dev/null | grep -Eo '[0-9 ]+ bytes free' | tr -d ' bytesfre')
echo "free space: ZAPF ${free:-?} bytes, mdir ${mfree:-?} bytes"
fsck.fat -n "$image" | tail -n 1
