#!/usr/bin/env bash
# Interrupted work (not part of the test suite). SIGKILL hits the programs while they write a
# FAT16 image, and the image is checked after each kill:
#
# 1. REPLIX copying 40 files into the image (15 of them with long names), killed at each of a
#    sample of its image writes (strace delivers the signal on entry to the chosen pwrite) and
#    at random moments: every file REPLIX finished is intact, under its long name where it has
#    one, unless it belongs to the batch of writes that the kill cut short (then it is missing,
#    or empty where its entry reached the image with an earlier batch), and fsck.fat finds at
#    worst lost clusters (and FAT copies that differ while both are intact, when the kill falls
#    between their writes) or a file without its long name (the start of its long name
#    missing), never a long name without its file.
# 2. RELOKA moving a tree to another parent on the image, killed at every one of its writes in
#    turn: the image is in one of the states the mover documents for that point, in order
#    (unchanged, placeholder file, placeholder with ".." naming the new parent, both entries,
#    move complete), the moved tree's files read back intact from wherever the tree is
#    reachable, and the same move run again settles the state: complete, fsck.fat clean.
#
# Prints one line per part with the counts of each outcome; exits 1 at the first breach.
# SAMPLES (default 60) and RANDOM_KILLS (default 40) size part 1. BUILD_DIR chooses the build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-release}
samples=${SAMPLES:-60}
random_kills=${RANDOM_KILLS:-40}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARY_TESTS=OFF >/dev/null
cmake --build "$build" --target replix reloka >/dev/null
bin=$PWD/$build/bin

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1 MTOOLSRC=/dev/null
fail() {
  echo "interrupt: $*" >&2
  exit 1
}

# fsck_findings IMAGE: fsck.fat's findings on IMAGE, one per line, without the banner and the
# summary; nothing for a clean image.
fsck_findings() {
  fsck.fat -n "$1" 2>&1 | grep -vE '^fsck\.fat [0-9]|^Checking |^Leaving filesystem unchanged|^$|: [0-9]+ files, [0-9]+/[0-9]+ clusters$' || true
}

# killed_at N COMMAND...: runs COMMAND and kills it with SIGKILL on entry to its Nth pwrite.
killed_at() {
  local n=$1
  shift
  strace -o /dev/null -e trace=pwrite64 -e inject=pwrite64:signal=KILL:when="$n" "$@" || true
}

# count_writes COMMAND...: the number of pwrite calls of one whole run of COMMAND.
count_writes() {
  strace -f -o "$work/trace.txt" -e trace=pwrite64 "$@" >/dev/null 2>&1
  grep -c 'pwrite64(' "$work/trace.txt"
}

## 1. REPLIX

mkdir -p "$work/host/SRC/SUB"
for i in $(seq -w 1 40); do
  file=$work/host/SRC/F$i.DAT
  ((10#$i > 25)) && file="$work/host/SRC/SUB/Chapter $i of the set.dat"
  head -c $((10#$i * 3001)) /dev/urandom >"$file"
done
mkfs.fat -C -F 16 "$work/blank.img" 32768 >/dev/null
export TESSARY_DRIVES="H=$work/host;I=$work/copy.img" TESSARY_CURRENT='H:\'
copy=("$bin/replix" 'H:\SRC\...*.*' 'I:\DST\' /CREATE)

# long_name DOSPATH: the long name that mtools shows for the image's ::/DST/DOSPATH, or its last
# component where it has none.
long_name() {
  local shown
  shown=$(mdir -i "$work/copy.img" "::/DST/$1" 2>/dev/null | grep -E '[0-9]:[0-9]{2}  ' || true)
  if [ -n "$shown" ]; then echo "${shown#*:[0-9][0-9]  }"; else echo "${1##*/}"; fi
}

# check_copy: every file that REPLIX named before the last one it named (it names a file as it
# starts on it) equals its source, found under its long name, or is missing or empty (the
# unfinished batch; counted); fsck finds lost clusters only, or the part of a long name in front
# of its file that the kill left without its start.
check_copy() {
  local line dos host lost=0
  while read -r line; do
    dos=${line#Created   I:\\DST\\}
    dos=${dos//\\//}
    if ! mtype -i "$work/copy.img" "::/DST/$dos" >"$work/got" 2>/dev/null || [ ! -s "$work/got" ]; then
      lost=$((lost + 1))
      continue
    fi
    host=$work/host/SRC/$(dirname "$dos")/$(long_name "$dos")
    cmp -s "$work/got" "$host" || fail "REPLIX killed ($1): $dos was reported created but differs"
  done < <(grep '^Created   ' "$work/out.txt" | head -n -1 || true)
  copy_lost_files=$((copy_lost_files + lost))
  ((lost <= copy_most_lost)) || copy_most_lost=$lost
  fsck_findings "$work/copy.img" >"$work/findings.txt"
  # A kill between the writes of the two FAT copies leaves them different but both intact.
  if grep -vqE '^Reclaimed [0-9]+ unused clusters? \([0-9]+ bytes\)|^FATs differ but appear to be intact|^  Using first FAT|^Long filename fragment .* found outside a LFN sequence\.$|^  \(Maybe the start bit is missing on the last fragment\)$|^  Not auto-correcting this\.$' "$work/findings.txt"; then
    fail "REPLIX killed ($1): fsck.fat: $(head -n 5 "$work/findings.txt")"
  fi
  if grep -q '^FATs differ' "$work/findings.txt"; then
    copy_fats=$((copy_fats + 1))
  elif grep -q '^Long filename fragment' "$work/findings.txt"; then
    copy_unnamed=$((copy_unnamed + 1))
  elif [ -s "$work/findings.txt" ]; then
    copy_lost=$((copy_lost + 1))
  else
    copy_clean=$((copy_clean + 1))
  fi
}

cp "$work/blank.img" "$work/copy.img"
writes=$(count_writes "${copy[@]}")
cp "$work/blank.img" "$work/copy.img"
start=$(date +%s%N)
"${copy[@]}" >/dev/null
duration_us=$((($(date +%s%N) - start) / 1000))
copy_clean=0 copy_lost=0 copy_fats=0 copy_unnamed=0 mid_copy=0 copy_lost_files=0 copy_most_lost=0
for ((k = 1; k <= samples; k++)); do
  n=$((1 + (k - 1) * writes / samples))
  cp "$work/blank.img" "$work/copy.img"
  killed_at "$n" stdbuf -oL "${copy[@]}" >"$work/out.txt" 2>/dev/null
  check_copy "write $n of $writes"
done
for ((k = 1; k <= random_kills; k++)); do
  cp "$work/blank.img" "$work/copy.img"
  stdbuf -oL "${copy[@]}" >"$work/out.txt" 2>/dev/null &
  pid=$!
  sleep "$(awk -v us=$(((RANDOM * 32768 + RANDOM) % duration_us)) 'BEGIN { printf "%.6f", us / 1e6 }')"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  check_copy "at a random moment, try $k"
  if grep -q '^Created' "$work/out.txt" && ! grep -q 'file(s) created' "$work/out.txt"; then
    mid_copy=$((mid_copy + 1))
  fi
done
echo "REPLIX: $writes image writes in a whole copy of $((duration_us / 1000)) ms;" \
  "$((samples + random_kills)) kills ($mid_copy of the $random_kills at random moments in mid-copy);" \
  "$copy_clean images clean, $copy_lost with lost clusters only, $copy_fats also with the second" \
  "FAT behind, $copy_unnamed with a file left without its long name; every finished file intact" \
  "but those of the unfinished batch ($copy_lost_files in all, at most $copy_most_lost in one kill)"

## 2. RELOKA

# The tree: \A\SRC with 12 files and \A\SRC\SUB with 3; the destination parent \DST.
mkdir -p "$work/tree/SRC/SUB"
for i in $(seq -w 1 12); do head -c $((10#$i * 5000)) /dev/urandom >"$work/tree/SRC/G$i.DAT"; done
for i in 1 2 3; do head -c 7000 /dev/urandom >"$work/tree/SRC/SUB/H$i.DAT"; done
cp "$work/blank.img" "$work/move0.img"
mmd -i "$work/move0.img" ::/A ::/DST
mcopy -s -i "$work/move0.img" "$work/tree/SRC" ::/A/
export TESSARY_DRIVES="C=$work/move.img" TESSARY_CURRENT='C:\'
move=("$bin/reloka" 'C:\A\SRC' 'C:\DST\' /NOLIST)

# u16 IMAGE OFFSET: the little-endian 16-bit value at OFFSET of IMAGE.
u16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
u8() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }
# dotdot IMAGE CLUSTER: the start cluster in the ".." entry of the directory at CLUSTER.
dotdot() {
  local image=$1 bps spc reserved fats roots fatsize first
  bps=$(u16 "$image" 11) spc=$(u8 "$image" 13) reserved=$(u16 "$image" 14)
  fats=$(u8 "$image" 16) roots=$(u16 "$image" 17) fatsize=$(u16 "$image" 22)
  first=$((reserved + fats * fatsize + (roots * 32 + bps - 1) / bps))
  u16 "$image" $(((first + ($2 - 2) * spc) * bps + 32 + 26))
}
cluster_of() { mshowfat -i "$1" "$2" 2>/dev/null | sed -nE 's/.*<([0-9]+).*/\1/p'; }
# tree_intact IMAGE DIR: the files below DIR of IMAGE equal the generated tree.
tree_intact() {
  rm -rf "$work/out"
  mkdir "$work/out"
  mcopy -s -n -i "$1" "$2" "$work/out/" 2>/dev/null && diff -r "$work/tree/SRC" "$work/out/${2##*/}" >/dev/null
}

# state: which documented state the image is in, or "damaged".
state() {
  local image=$work/move.img old new parent
  old=$(mdir -b -i "$image" ::/A 2>/dev/null | grep -c 'SRC/$' || true)
  new=$(mdir -i "$image" ::/DST 2>/dev/null | grep -E '^SRC ' || true)
  if [ "$old" -eq 1 ] && [ -z "$new" ]; then
    tree_intact "$image" ::/A/SRC && echo unchanged || echo damaged
  elif [ "$old" -eq 1 ] && [[ $new =~ ^SRC\ +0\  ]]; then
    parent=$(dotdot "$image" "$(cluster_of "$image" ::/A/SRC)")
    if ! tree_intact "$image" ::/A/SRC; then
      echo damaged
    elif [ "$parent" -eq "$(cluster_of "$image" ::/A)" ]; then
      echo placeholder
    elif [ "$parent" -eq "$(cluster_of "$image" ::/DST)" ]; then
      echo parent-pointer
    else
      echo damaged
    fi
  elif [ "$old" -eq 1 ] && [[ $new == *"<DIR>"* ]]; then
    parent=$(dotdot "$image" "$(cluster_of "$image" ::/DST/SRC)")
    if ! tree_intact "$image" ::/A/SRC; then
      echo damaged
    elif [ "$parent" -eq "$(cluster_of "$image" ::/DST)" ]; then
      echo both-entries
    else
      echo damaged
    fi
  elif [ "$old" -eq 0 ] && [[ $new == *"<DIR>"* ]]; then
    parent=$(dotdot "$image" "$(cluster_of "$image" ::/DST/SRC)")
    if [ "$parent" -eq "$(cluster_of "$image" ::/DST)" ] && tree_intact "$image" ::/DST/SRC &&
      [ -z "$(fsck_findings "$image")" ]; then
      echo complete
    else
      echo damaged
    fi
  else
    echo damaged
  fi
}

cp "$work/move0.img" "$work/move.img"
moves=$(count_writes "${move[@]}")
[ "$(state)" = complete ] || fail "RELOKA: the uninterrupted move did not complete"
order=(unchanged placeholder parent-pointer both-entries complete)
rank() { for i in "${!order[@]}"; do if [ "${order[$i]}" = "$1" ]; then echo "$i"; fi; done; }
declare -A seen
reached=0
for ((n = 1; n <= moves; n++)); do
  cp "$work/move0.img" "$work/move.img"
  killed_at "$n" "${move[@]}" >/dev/null 2>&1
  now=$(state)
  [ "$now" != damaged ] || fail "RELOKA killed at write $n of $moves: the image is in no documented state"
  [ "$(rank "$now")" -ge "$reached" ] || fail "RELOKA killed at write $n: state $now after ${order[$reached]}"
  reached=$(rank "$now")
  seen[$now]=$((${seen[$now]:-0} + 1))
  "${move[@]}" >/dev/null 2>&1 || [ "$now" = complete ] ||
    fail "RELOKA killed at write $n ($now): the same move run again failed"
  [ "$(state)" = complete ] || fail "RELOKA killed at write $n ($now): run again, it did not settle"
done
summary=""
for s in "${order[@]}"; do summary+="$s ${seen[$s]:-0}, "; done
echo "RELOKA: $moves image writes in a whole move; kills at each: ${summary%, }"
