#!/usr/bin/env bash
# ZAPF /NOCONFIRM /NOLIST deleting the .BAK files of a generated tree of 100,000 files (one in
# ten a .BAK, 100 files in each of 1,000 directories) against `find -iname '*.bak' -delete` on
# an identical tree; the .BAK files are made again before every run. Prints one table row.
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/common.sh
release_build zapf
zapf=$PWD/build-release/bin/zapf

work=$bench_scratch/work
make_bak_tree "$work/zapf"
cp -a "$work/zapf" "$work/find"
(cd "$work/zapf" && find . -name '*.BAK') >"$work/baks"
fresh="cd $work/zapf && xargs touch <$work/baks && cd $work/find && xargs touch <$work/baks"

export TESSARY_DRIVES="X=$work/zapf" TESSARY_CURRENT='X:\'
ours="$zapf 'X:\\...*.BAK' /NOCONFIRM /NOLIST"
theirs="find $work/find -iname '*.bak' -delete"
sh -c "$ours" >/dev/null
sh -c "$theirs"
left_zapf=$(find "$work/zapf" -type f | wc -l)
left_find=$(find "$work/find" -type f | wc -l)
if [ "$left_zapf" -ne 90000 ] || [ "$left_find" -ne 90000 ]; then
  echo "zapf_delete: expected 90000 files left, zapf left $left_zapf, find $left_find" >&2
  exit 1
fi

compare "ZAPF of 10,000 .BAK among 100,000 files" "<= 1.2" "find -iname -delete" "$ours" \
  "$theirs" "$fresh"
