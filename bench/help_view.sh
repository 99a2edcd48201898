#!/usr/bin/env bash
# GUIDA on a help file with a 50 MiB text, in an 80 x 25 tmux terminal: the time from start
# to the first page against less showing the same text, then End and Home. Each run starts a
# terminal of its own, whose start-up both sides of a pair share. Prints one table row each.
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/common.sh
cmake -S . -B build-release-help -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARY_TESTS=OFF >/dev/null
cmake --build build-release-help --target guida mkhelp >/dev/null
bin=$PWD/build-release-help/bin

work=$bench_scratch/work
mkdir -p "$work"
trap 'tmux -f /dev/null -L "guida-bench-$$" kill-server 2>/dev/null || true; rm -rf "$bench_scratch"' EXIT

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
grep -v '^\.topic' "$work/help.src" | sed 's/$/\r/' >"$work/help.txt"
cat "$work/HELP.HLP" "$work/help.txt" >/dev/null  # both sides read from the page cache

# $work/screen COMMAND [end]: runs COMMAND in a fresh terminal until its first page shows
# (and, with "end", until End and then Home have shown the last and the first page again).
cat >"$work/screen" <<SCRIPT
#!/bin/sh
tmx() { LC_ALL=C.UTF-8 tmux -f /dev/null -L guida-bench-\$\$ "\$@"; }
wait_row() {
  i=0
  while [ \$i -lt 5000 ]; do
    tmx capture-pane -p 2>/dev/null | sed -n "\$1p" | grep -qF -- "\$2" && return 0
    i=\$((i + 1))
  done
  echo "help_view: row \$1 never showed '\$2'" >&2
  tmx kill-server
  exit 1
}
tmx new-session -d -x 80 -y 25 "\$1; sleep 60"
wait_row 24 "line 0000024"
if [ "\$2" = end ]; then
  tmx send-keys End
  wait_row 24 "line 0655360"
  tmx send-keys Home
  wait_row 1 "line 0000001"
fi
tmx kill-server
SCRIPT
chmod +x "$work/screen"

guida="TERM=screen TESSARY_DRIVES=C=$work $bin/guida HELP.HLP"
sh -c "$work/screen '$guida'"
tmux -f /dev/null -L "guida-bench-$$" new-session -d -x 80 -y 25 \
  "TERM=screen TESSARY_DRIVES=C=$work /usr/bin/time -f %M -o $work/peak $bin/guida HELP.HLP"
sleep 1
tmux -f /dev/null -L "guida-bench-$$" send-keys Escape
for _ in $(seq 1 200); do [ -s "$work/peak" ] && break; sleep 0.01; done

compare_ms "GUIDA on a 50 MiB help text: start to first page" "within 10 ms" "less" \
  "$work/screen '$guida'" "$work/screen 'less $work/help.txt'" "$(tail -n 1 "$work/peak")"
compare_ms "GUIDA the same, then End and Home" - "GUIDA, first page alone" \
  "$work/screen '$guida' end" "$work/screen '$guida'"
