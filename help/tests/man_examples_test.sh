#!/usr/bin/env bash
# Every example command line of the manual pages, typed into a shell as the page shows it,
# against a scratch drive that holds what the examples speak of: each must end with exit
# code 0 and write what it did. An unquoted backslash or wildcard would change the line
# (C:\WORK\*.DOC becomes C:WORK*.DOC), select other files and fail here.
# Arguments: the directory of the programs and the directory of the manual pages.
set -euo pipefail
bin_dir=$(cd "$1" && pwd)
man_dir="$2"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# The scratch drives: C: and D: host directories, A: a floppy image.
make_drives() {
  rm -rf "$scratch/c" "$scratch/d" "$scratch/a.img" "$scratch/cwd"
  mkdir -p "$scratch/cwd"
  mkdir -p "$scratch/c"/{WORK/JAN.93,SRC/SUB,OLD/PROJECT,ARCHIVE,DOCS,TMP/EMPTY/DEEPER,GAMES}
  mkdir -p "$scratch/c"/PROJECTS/{A.OLD,B.OLD} "$scratch/c/GAMES/SAVES" "$scratch/d"/{BACKUP,GAMES}
  echo doc >"$scratch/c/WORK/LETTER.DOC"
  echo src >"$scratch/c/SRC/MAIN.C"
  echo sub >"$scratch/c/SRC/SUB/UTIL.C"
  echo one >"$scratch/c/PART1.TXT"
  echo two >"$scratch/c/PART2.TXT"
  echo bat >"$scratch/c/AUTOEXEC.BAT"
  echo txt >"$scratch/c/DOCS/README.TXT"
  echo old >"$scratch/c/OLD/PROJECT/PLAN.TXT"
  echo bak >"$scratch/c/DOCS/OLD.BAK"
  touch -d 1992-06-01 "$scratch/c/DOCS/OLD.BAK"
  echo game >"$scratch/c/GAMES/DOOM.EXE"
  echo tmp >"$scratch/c/TMP/SCRATCH.TMP"
  : >"$scratch/c/DOCS/EMPTY.TXT"
  "$bin_dir/mkfatimg" "$scratch/a.img" 1.44M
  MTOOLS_SKIP_CHECK=1 mcopy -i "$scratch/a.img" "$scratch/c/DOCS/README.TXT" ::README.TXT
}

# The example lines of a page as man shows it: the lines after "Example:" or "Examples:" up
# to a blank line that run a program of the suite.
examples() {
  MANPAGER=cat MANWIDTH=200 man -l "$1" 2>/dev/null | awk '
    /^ *Examples?:$/ { inside = 1; next }
    /^ *$/ { inside = 0 }
    inside && $1 ~ /^(replix|reloka|flago|zapf|pruna|lista|mkfatimg)$/ { sub(/^ +/, ""); print }'
}

printf 'Y\n%.0s' $(seq 20) >"$scratch/answers"
count=0
for page in "$man_dir"/*.[0-9]; do
  while IFS= read -r line; do
    make_drives
    count=$((count + 1))
    # Questions (ZAPF's and PRUNA's group and per-item ones) are answered yes.
    if ! output=$(cd "$scratch/cwd" && PATH="$bin_dir:$PATH" \
      TESSARY_DRIVES="C=$scratch/c;D=$scratch/d;A=$scratch/a.img" TESSARY_CURRENT='C:\' \
      XDG_CONFIG_HOME="$scratch" sh -c "$line" <"$scratch/answers" 2>&1); then
      echo "$(basename "$page"): $line" >&2
      echo "$output" >&2
      failures=$((failures + 1))
    elif [ -z "$output" ] && [[ "$line" != mkfatimg* ]]; then
      echo "$(basename "$page"): $line wrote nothing" >&2
      failures=$((failures + 1))
    fi
  done < <(examples "$page")
done
[ "$count" -ge 15 ] || { echo "only $count examples found" >&2; exit 1; }
[ "$failures" -eq 0 ] || { echo "$failures of $count examples failed" >&2; exit 1; }
echo "man examples: $count examples ran"
