#!/usr/bin/env bash
# The start of a run: REPLIX copying one file of 4 KiB into a fresh directory against cp doing
# the same, both started without a shell, many runs a round (STARTUP_RUNS, default 100), the
# difference in milliseconds. The figure gives the system calls of each (strace, when there).
# Then the start and end of a run alone: --version of both. Prints one table row each.
source "$(dirname "$0")/copy_common.sh"

mkdir -p "$work/src"
head -c 4096 /dev/urandom >"$work/src/one.dat"
export TESSARY_DRIVES="X=$work" TESSARY_CURRENT='X:\'
ours="$replix 'X:\\SRC\\ONE.DAT' 'X:\\R\\' /CREATE /NOLIST /NOVERIFY"
theirs="cp $work/src/one.dat $work/one.dat"
fresh="rm -rf $work/r $work/one.dat"

sh -c "$fresh; $ours" >/dev/null
cmp "$work/src/one.dat" "$work/r/one.dat"

# calls COMMAND: the system calls of one run of COMMAND after a fresh start (from its exec on,
# the shell's own left out), or "?" without strace.
calls() {
  command -v strace >/dev/null || { echo "?"; return; }
  sh -c "$fresh"
  strace -qq -o "$work/calls" sh -c "exec $1" >/dev/null
  awk '/^execve\(/ { n = 0 } !/^\+\+\+ exited/ { n++ } END { print n }' "$work/calls"
}
figure="one REPLIX run copying one 4 KiB file ($(calls "$ours") system calls; cp $(calls "$theirs"))"

BENCH_NO_SHELL=1 RUNS=${STARTUP_RUNS:-100} BENCH_MS_DIGITS=1 \
  compare_ms "$figure" "within 0.5 ms" cp "$ours" "$theirs" "$(peak_kib "$fresh" "$ours")" \
  "$fresh"
BENCH_NO_SHELL=1 RUNS=${STARTUP_RUNS:-100} BENCH_MS_DIGITS=1 \
  compare_ms "REPLIX --version: loading, start and end alone" - "cp --version" \
  "$replix --version" "cp --version" "$(peak_kib true "$replix --version")"
