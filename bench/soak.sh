#!/usr/bin/env bash
# Soak run (not part of the test suite): REPLIX copies a generated tree of FILES files (10,000
# by default; 0 bytes to 1 MiB, three levels, varied dates and attributes) from a host drive
# into a fresh FAT16 image and back out to the host, verifying every copy. The tree that comes
# back must equal the original byte for byte, with the same dates and attributes, and
# `fsck.fat -n` must find the image clean. Then FLAGO, ZAPF and PRUNA empty the image, after
# which fsck must count every cluster free. Exits 0 and prints "soak: passed" on success.
# BUILD_DIR chooses the Release build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
files=${FILES:-10000}

build=${BUILD_DIR:-build-release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARY_TESTS=OFF >/dev/null
cmake --build "$build" --target replix flago zapf pruna >/dev/null
bin=$PWD/$build/bin

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "soak: $*" >&2
  exit 1
}
# run PROGRAM ARGS...: runs one of the suite's programs, which must end with exit code 0.
run() {
  local program=$1
  shift
  "$bin/$program" "$@" >"$work/out.txt" 2>"$work/err.txt" ||
    fail "$program $* ended with $?: $(tail -n 3 "$work/err.txt")"
}

# The tree: 10 top directories of 10 subdirectories, each with nine tenths of its files and a
# DEEP subdirectory with the rest. One file in 50 is up to 1 MiB, one in 50 exactly 1 MiB, one
# in 97 empty, the others up to 16 KiB; each begins with its own number. The first letter of
# a name gives its attributes: r read-only, h hidden, s system, n no archive bit, f archive.
head -c $((2 << 20)) /dev/urandom >"$work/pool"
src=$work/host/src
generate() {
  local i dir name size letter per_dir=$((files / 100 > 0 ? files / 100 : 1))
  for ((i = 0; i < files; i++)); do
    dir=$src/t$((i / per_dir / 10 % 10))/s$((i / per_dir % 10))
    ((i % 10 == 9)) && dir=$dir/deep
    [ -d "$dir" ] || mkdir -p "$dir"
    case $((i % 11)) in
      1) letter=r ;; 2) letter=h ;; 3) letter=s ;; 4 | 5) letter=n ;; *) letter=f ;;
    esac
    name=$dir/$letter$(printf '%06d' "$i").dat
    if ((i % 97 == 0)); then
      size=0
    elif ((i % 50 == 1)); then
      size=$((1 << 20))
    elif ((i % 50 == 0)); then
      size=$(((i * 7919) % (1 << 20)))
    else
      size=$(((i * 2654435761) % 16384))
    fi
    if ((size > 0)); then
      { printf '%08d' "$i"; head -c $((size > 8 ? size - 8 : 0)) "$work/pool"; } | head -c "$size" >"$name"
    else
      : >"$name"
    fi
    # Dates from 1990 on, in whole minutes, so the two-second DOS stamps hold them exactly.
    touch -d "@$((631152000 + i * 7919 * 60))" "$name"
  done
}
generate
mkfs.fat -C -F 16 -i 5A0C5A0C "$work/fat16.img" $((1 << 20)) >/dev/null
export TESSARY_DRIVES="H=$work/host;I=$work/fat16.img" TESSARY_CURRENT='H:\'
run flago +R 'H:\SRC\...R*.*'
run flago +H 'H:\SRC\...H*.*'
run flago +S 'H:\SRC\...S*.*'
run flago -A 'H:\SRC\...N*.*'

# describe TREE: one line per file: path, size, modification time, DOS attributes (R from the
# write permission; A, S and H from the stored attribute, A alone where none is stored).
describe() {
  (cd "$1" && find . -type f -printf '%P %s %T@ %m\n' | sort) >"$work/stat.txt"
  (cd "$1" && getfattr -R -d -m user.DOSATTRIB . 2>/dev/null) |
    awk '/^# file: / { file = substr($0, 9); sub(/^\.\//, "", file) }
         /^user.DOSATTRIB=/ { v = $0; sub(/^[^"]*"/, "", v); sub(/".*/, "", v); print file, v }' |
    sort >"$work/xattr.txt"
  awk 'function hex(t,  n, i) {
         n = 0; t = tolower(t); sub(/^0x/, "", t)
         for (i = 1; i <= length(t); i++) n = n * 16 + index("0123456789abcdef", substr(t, i, 1)) - 1
         return n
       }
       function bit(n, b) { return int(n / b) % 2 }
       NR == FNR { stored[$1] = hex($2); next }
       { n = ($1 in stored) ? stored[$1] : 32
         owner = substr($4, length($4) - 2, 1)
         printf "%s %s %d %s%s%s%s\n", $1, $2, $3, bit(n, 32) ? "A" : "-", bit(n, 4) ? "S" : "-",
           bit(n, 2) ? "H" : "-", owner ~ /[2367]/ ? "-" : "R" }' "$work/xattr.txt" "$work/stat.txt"
}

start=$(date +%s)
# Hidden and system files are selected only when asked for, so one pass for each kind.
for kind in "" +H +S; do
  run replix 'H:\SRC\...*.*' 'I:\SRC\' /CREATE /ATTRIBUTES /NOLIST $kind
done
fsck.fat -n "$work/fat16.img" >"$work/fsck.txt" 2>&1 || fail "fsck.fat after the copy in: $(cat "$work/fsck.txt")"
for kind in "" +H +S; do
  run replix 'I:\SRC\...*.*' 'H:\BACK\' /CREATE /ATTRIBUTES /NOLIST $kind
done
copied=$(($(date +%s) - start))

diff -r "$src" "$work/host/back" >/dev/null || fail "the trees differ in their bytes"
describe "$src" >"$work/want.txt"
describe "$work/host/back" >"$work/got.txt"
[ "$(wc -l <"$work/want.txt")" -eq "$files" ] || fail "the generated tree does not hold $files files"
diff "$work/want.txt" "$work/got.txt" >"$work/diff.txt" ||
  fail "sizes, dates or attributes differ: $(head -n 6 "$work/diff.txt")"
fsck.fat -n "$work/fat16.img" >"$work/fsck.txt" 2>&1 || fail "fsck.fat after the copy out: $(cat "$work/fsck.txt")"

run flago -R -H -S 'I:\...*.*' /NOLIST
run zapf 'I:\...*.*' /NOCONFIRM /NOLIST
run pruna 'I:\...*' /NOCONFIRM /NOLIST
fsck.fat -n "$work/fat16.img" >"$work/fsck.txt" 2>&1 || fail "fsck.fat after emptying: $(cat "$work/fsck.txt")"
grep -Eq ': 0 files, 0/[0-9]+ clusters$' "$work/fsck.txt" || fail "clusters left in use: $(tail -n 1 "$work/fsck.txt")"
echo "soak: passed ($files files, $(du -sm "$src" | cut -f1) MiB, both copies in $copied s)"
