#!/usr/bin/env bash
# REPLIX copying trees of 1 KiB files with 100 files a directory, 1,000 / 10,000 / 100,000
# files (with BENCH_QUICK set, up to 10,000), against cp -r at each size; then the largest
# tree against ten copies of the tree a tenth its size, one after another, whose ratio is 1
# when the time per file holds as the tree grows. The rows of 100,000 files take
# SCALING_ROUNDS rounds (default 3) of one run each. Prints one table row each.
source "$(dirname "$0")/copy_common.sh"

# make_kib_tree ROOT DIRECTORIES: DIRECTORIES directories of 100 files of the same 1 KiB.
make_kib_tree() {
  local first=$1/d0000 d
  mkdir -p "$first"
  head -c 1024 /dev/urandom >"$first/f00.dat"
  for f in $(seq -w 1 99); do cp "$first/f00.dat" "$first/f$f.dat"; done
  for d in $(seq -f '%04g' 1 $(($2 - 1))); do cp -r "$first" "$1/d$d"; done
}

# grouped NUMBER: NUMBER with a comma between each group of three digits.
grouped() { sed -E ':a; s/([0-9])([0-9]{3})($|,)/\1,\2\3/; ta' <<<"$1"; }

export TESSARY_DRIVES="X=$work" TESSARY_CURRENT='X:\'
# The last copies are moved aside before a run and removed after each row: removing a tree of
# 100,000 files takes longer than copying it.
mkdir -p "$work/old"
fresh="for d in r t; do [ ! -e $work/\$d ] || mv $work/\$d $work/old/\$d.\$\$; done"
sizes=(1000 10000 100000)
[ -z "${BENCH_QUICK:-}" ] || sizes=(1000 10000)
for files in "${sizes[@]}"; do
  make_kib_tree "$work/s$files" $((files / 100))
  find "$work/s$files" -type f -exec cat {} + >/dev/null
  copy="$replix 'X:\\S$files\\...*.*' 'X:\\R\\' /CREATE /NOLIST /NOVERIFY"
  sh -c "$fresh; $copy" >/dev/null
  same_tree "$work/s$files" "$work/r"
  if [ "$files" -ge 100000 ]; then
    ROUNDS=${SCALING_ROUNDS:-3} RUNS=1
  fi
  compare "REPLIX $(grouped "$files") files of 1 KiB, 100 a directory" "<= 1.0" "cp -r" \
    "$copy" "cp -r $work/s$files $work/t" "$fresh"
  rm -rf "$work/old"/*
done

# Ten copies of the tree a tenth the size, one after another, each into a directory of its own.
tenth=$((files / 10))
ten="for i in 0 1 2 3 4 5 6 7 8 9; do $replix 'X:\\S$tenth\\...*.*' \"X:\\\\R\\\\\$i\\\\\" /CREATE /NOLIST /NOVERIFY || exit 1; done"
sh -c "$fresh; $ten" >/dev/null
same_tree "$work/s$tenth" "$work/r/9"
rm -rf "$work/old"/*
compare "REPLIX the same $(grouped "$files") files (the time per file as the tree grows)" \
  "about 1" "REPLIX, 10 x $(grouped "$tenth")" "$copy" "$ten" "$fresh"
