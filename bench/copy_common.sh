# Shared by the REPLIX benchmarks: a Release build, a scratch directory, timed runs.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

source bench/common.sh
release_build replix
replix=$PWD/build-release/bin/replix

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# timed NAME COMMAND...: runs the command once after a sync, keeps its wall time and peak
# resident memory (KiB) in $work/NAME.time as "SECONDS KIB".
timed() {
  local name=$1
  shift
  sync
  /usr/bin/time -f '%e %M' -o "$work/$name.time" "$@"
}

seconds() { cut -d' ' -f1 "$work/$1.time"; }
peak_kib() { cut -d' ' -f2 "$work/$1.time"; }

# report LABEL OURS THEIRS GOAL: both times, the ratio and REPLIX's peak memory.
report() {
  awk -v label="$1" -v a="$(seconds "$2")" -v b="$(seconds "$3")" -v goal="$4" \
    -v mem="$(peak_kib "$2")" 'BEGIN {
    ratio = b > 0 ? a / b : 0
    printf "%s: replix %.2f s, reference %.2f s, ratio %.2f (goal %s), replix peak %d KiB\n",
      label, a, b, ratio, goal, mem
  }'
}

# same_tree A B: fails unless the two trees hold the same files with the same contents.
same_tree() {
  if ! diff -r "$1" "$2" >/dev/null; then
    echo "copy benchmark: $1 and $2 differ" >&2
    exit 1
  fi
}
