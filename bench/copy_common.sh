# Shared by the REPLIX benchmarks: a Release build and a scratch directory.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

source bench/common.sh
release_build replix
replix=$PWD/build-release/bin/replix

work=$bench_scratch/work
mkdir -p "$work"

# make_block_tree ROOT: 200 directories d000..d199 of 100 files f00.dat..f99.dat, each the same
# 4 KiB of random bytes.
make_block_tree() {
  local first=$1/d000 d
  mkdir -p "$first"
  head -c 4096 /dev/urandom >"$first/f00.dat"
  for f in $(seq -w 1 99); do cp "$first/f00.dat" "$first/f$f.dat"; done
  for d in $(seq -w 1 199); do cp -r "$first" "$1/d$d"; done
}

# same_tree A B: fails unless the two trees hold the same files with the same contents.
same_tree() {
  if ! diff -r "$1" "$2" >/dev/null; then
    echo "copy benchmark: $1 and $2 differ" >&2
    exit 1
  fi
}
