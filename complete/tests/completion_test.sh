#!/usr/bin/env bash
# Bash completion end to end: an interactive bash in tmux with tessary.bash loaded, drives
# from a drive file (a host directory and a FAT image), Tab pressed after a partial word; the
# line that results is compared, and one completed line is run.
# Arguments: the directory of the programs and the completion script.
set -euo pipefail
bin_dir=$(cd "$1" && pwd)
script=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
scratch=$(mktemp -d)
socket="tessary-completion-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null; sleep 0.2; rm -rf "$scratch"' EXIT
failures=0

mkdir -p "$scratch/c/GAMES/SAVES" "$scratch/c/My Documents" "$scratch/config/tessary" "$scratch/cwd"
echo doom >"$scratch/c/GAMES/DOOM.EXE"
"$bin_dir/mkfatimg" "$scratch/e.img" 1.44M
MTOOLS_SKIP_CHECK=1 mmd -i "$scratch/e.img" ::GAMES
MTOOLS_SKIP_CHECK=1 mcopy -i "$scratch/e.img" "$scratch/c/GAMES/DOOM.EXE" ::GAMES/DOOM.EXE
printf 'C=%s\nE=%s\n' "$scratch/c" "$scratch/e.img" >"$scratch/config/tessary/drives"

tmux -L "$socket" new-session -d -x 150 -y 30 \
  "cd '$scratch/cwd' && env -i HOME='$scratch' TERM=screen PATH='$bin_dir:/usr/bin:/bin' XDG_CONFIG_HOME='$scratch/config' bash --norc --noprofile"
tmux -L "$socket" send-keys "source '$script'; PS1='$ '; echo sourced" Enter
for _ in $(seq 50); do
  tmux -L "$socket" capture-pane -p | grep -qx sourced && break
  sleep 0.1
done

# The line that typing `$1` and Tab leaves.
completed() {
  tmux -L "$socket" send-keys C-u "clear" Enter
  sleep 0.2
  tmux -L "$socket" send-keys -l "$1"
  tmux -L "$socket" send-keys Tab
  local line
  for _ in $(seq 30); do
    sleep 0.1
    line=$(tmux -L "$socket" capture-pane -p | grep '^\$ ' | tail -1)
    [ "$line" != "\$ $1" ] && break
  done
  printf '%s' "${line#\$ }"
}

expect() {
  local got
  got=$(completed "$1")
  if [ "$got" != "$2" ]; then
    echo "completion of [$1]: [$got], wanted [$2]" >&2
    failures=$((failures + 1))
  fi
}

expect "lista 'C:\\GA" "lista 'C:\\GAMES\\'"
expect "lista C:\\GA" "lista C:\\\\GAMES\\\\"
expect "lista 'E:\\GA" "lista 'E:\\GAMES\\'"
expect "lista E:\\GA" "lista E:\\\\GAMES\\\\"
expect "lista C:\\\\GAMES\\\\DO" "lista C:\\\\GAMES\\\\DOOM.EXE"
expect "lista 'C:\\My" "lista 'C:\\MYDOCU~1\\'"
expect "lista E" "lista 'E:\\"
expect "lista /BYS" "lista /BYSIZE"
expect "replix /IFN" "replix /IFNEWER"

# The completed word is what the program gets: the line runs and lists the image's GAMES.
completed "lista E:\\GA" >/dev/null
tmux -L "$socket" send-keys -l "*.* /BARE"
tmux -L "$socket" send-keys Enter
sleep 0.5
tmux -L "$socket" capture-pane -p | grep -qx 'E:\\GAMES\\DOOM.EXE' || {
  echo "the completed line lists: $(tmux -L "$socket" capture-pane -p)" >&2
  failures=$((failures + 1))
}
[ "$failures" -eq 0 ] || exit 1
echo "completion test passed"
