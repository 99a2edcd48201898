#!/usr/bin/env bash
# GUIDA on a help file with a 50 MiB text, in an 80 x 25 tmux terminal: the time from start
# to the first page, then End and Home, against reading the same file with cat > /dev/null.
# The tmux round trip of a trivial command is measured too and shown beside the figures.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-release-help -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARY_TESTS=OFF >/dev/null
cmake --build build-release-help --target guida mkhelp >/dev/null
bin=$PWD/build-release-help/bin

work=$(mktemp -d)
socket=guida-bench-$$
tmx() { LC_ALL=C.UTF-8 tmux -f /dev/null -L "$socket" "$@"; }
trap 'tmx kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

# 655,360 lines of 78 characters and CR LF: a text of exactly 50 MiB, with three topics.
awk 'BEGIN {
  dots = sprintf("%65s", ""); gsub(/ /, ".", dots)
  print ".topic FIRST"
  for (i = 1; i <= 655360; i++) {
    if (i == 655360) print ".topic LAST"
    printf "line %07d %s\n", i, dots
  }
}' >"$work/help.src"
"$bin/mkhelp" "$work/help.src" "$work/HELP.HLP"
cat "$work/HELP.HLP" >/dev/null  # both sides read from the page cache

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# wait_row ROW TEXT: polls the screen until row ROW (from 1) begins with TEXT.
wait_row() {
  for _ in $(seq 1 2000); do
    if tmx capture-pane -p 2>/dev/null | sed -n "$1p" | grep -qF -- "$2"; then return 0; fi
    sleep 0.005
  done
  echo "help_view: row $1 never showed '$2'" >&2
  exit 1
}

start=$(now_ms)
cat "$work/HELP.HLP" >/dev/null
cat_ms=$(($(now_ms) - start))

start=$(now_ms)
tmx new-session -d -x 80 -y 25 "printf 'ready\n'; sleep 60"
wait_row 1 ready
baseline_ms=$(($(now_ms) - start))
tmx kill-server

start=$(now_ms)
tmx new-session -d -x 80 -y 25 -e LANG=C.UTF-8 \
  "TERM=screen TESSARY_DRIVES=C=$work /usr/bin/time -f %M -o $work/peak $bin/guida HELP.HLP; sleep 60"
wait_row 25 "F1 for Topic List"
first_ms=$(($(now_ms) - start))
wait_row 1 "line 0000001"

start=$(now_ms)
tmx send-keys End
wait_row 24 "line 0655360"
tmx send-keys Home
wait_row 1 "line 0000001"
end_home_ms=$(($(now_ms) - start))
tmx send-keys Escape

size=$(stat -c %s "$work/HELP.HLP")
echo "help file of $size bytes (text 50 MiB)"
echo "cat > /dev/null:           ${cat_ms} ms"
echo "GUIDA start to first page: ${first_ms} ms (a trivial command in tmux: ${baseline_ms} ms)"
echo "GUIDA End then Home:       ${end_home_ms} ms (two screen polls included)"
wait_file() { for _ in $(seq 1 400); do [ -s "$1" ] && return 0; sleep 0.01; done; }
wait_file "$work/peak"
echo "GUIDA peak memory:         $(tail -n 1 "$work/peak") KiB"
