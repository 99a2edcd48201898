# Shared by the benchmarks: the release build, the generated 100,000-file tree and the timing
# of each pair of commands with hyperfine.

# release_build PROGRAM...: builds the programs for release in build-release/ (no tests).
release_build() {
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARY_TESTS=OFF >/dev/null
  cmake --build build-release --target "$@" >/dev/null
}

# make_bak_tree ROOT: 10 top directories of 100 subdirectories each; every subdirectory holds
# 90 .TXT files and 10 .BAK files (100,000 files in all).
make_bak_tree() {
  local root=$1 top sub dir
  for top in T{0..9}; do
    for sub in S{00..99}; do
      dir=$root/$top/$sub
      mkdir -p "$dir"
      (cd "$dir" && touch F{00..89}.TXT B{0..9}.BAK)
    done
  done
}

# hyperfine comes from the distribution; as root it is installed when missing.
if ! command -v hyperfine >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq hyperfine </dev/null
  else
    echo "bench: hyperfine is missing (apt-get install hyperfine)" >&2
    exit 1
  fi
fi

# Each pair is timed in ROUNDS rounds, each round RUNS runs of both commands, the order of the
# two swapped from one round to the next; a round's ratio is that of the two medians.
# With BENCH_NO_SHELL set, commands run without a shell (for the shortest ones).
ROUNDS=${ROUNDS:-5}
RUNS=${RUNS:-3}
BENCH_NO_SHELL=${BENCH_NO_SHELL:-}
bench_scratch=$(mktemp -d)
trap 'rm -rf "$bench_scratch"' EXIT

# round_medians OURS THEIRS PREPARE_OURS PREPARE_THEIRS ROUND: "OURS_S THEIRS_S" of one round.
round_medians() {
  local csv=$bench_scratch/round.csv
  local first=(--prepare "$3" -n ours "$1") second=(--prepare "$4" -n theirs "$2")
  local options=(--style none --runs "$RUNS" --export-csv "$csv" ${BENCH_NO_SHELL:+-N})
  if (($5 % 2)); then
    hyperfine "${options[@]}" "${second[@]}" "${first[@]}" >/dev/null
  else
    hyperfine "${options[@]}" "${first[@]}" "${second[@]}" >/dev/null
  fi
  awk -F, '$1 == "ours" { o = $4 } $1 == "theirs" { t = $4 } END { print o, t }' "$csv"
}

# rounds OURS THEIRS [PREPARE_OURS [PREPARE_THEIRS]]: ROUNDS lines "OURS_S THEIRS_S".
rounds() {
  local prepare_ours=${3:-true} prepare_theirs=${4:-${3:-true}} round
  for ((round = 0; round < ROUNDS; round++)); do
    round_medians "$1" "$2" "$prepare_ours" "$prepare_theirs" "$round"
  done
}

# peak_kib PREPARE COMMAND: the peak resident memory of one run of COMMAND after PREPARE.
peak_kib() {
  sh -c "$1" >/dev/null 2>&1
  /usr/bin/time -f %M -o "$bench_scratch/peak" sh -c "$2" >/dev/null 2>&1 || true
  tail -n 1 "$bench_scratch/peak"
}

# row FIGURE OURS TOOL THEIRS RATIO SPREAD GOAL PEAK_KIB: one line of the table.
row() {
  local peak=$8
  [ "$peak" = - ] || peak=$(awk -v k="$peak" 'BEGIN { printf "%.1f MiB", k / 1024 }')
  printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$1" "$2" "$3" "$4" "$5" "$6" "$7" "$peak"
}

# compare FIGURE GOAL TOOL OURS THEIRS [PREPARE_OURS [PREPARE_THEIRS]]: the row of a pair:
# both medians over the rounds, the median of the rounds' ratios and their range.
compare() {
  local figure=$1 goal=$2 tool=$3 ours=$4 theirs=$5 prepare_ours=${6:-true}
  local prepare_theirs=${7:-${6:-true}} stats
  stats=$(rounds "$ours" "$theirs" "$prepare_ours" "$prepare_theirs" | awk '
    { o[NR] = $1; t[NR] = $2; r[NR] = $2 > 0 ? $1 / $2 : 0 }
    function median(a, n,   i, j, x) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { x = a[j]; a[j] = a[j - 1]; a[j - 1] = x }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    END {
      n = NR; m = median(r, n)
      printf "%.3f s|%.3f s|%.2f|%.2f-%.2f\n", median(o, n), median(t, n), m, r[1], r[n]
    }')
  IFS='|' read -r ours_s theirs_s ratio spread <<<"$stats"
  row "$figure" "$ours_s" "$tool" "$theirs_s" "$ratio" "$spread" "$goal" \
    "$(peak_kib "$prepare_ours" "$ours")"
}

# compare_ms FIGURE GOAL TOOL OURS THEIRS [PEAK_KIB [PREPARE_OURS [PREPARE_THEIRS]]]: as
# compare, with the difference of the two in milliseconds in place of their ratio (with
# BENCH_MS_DIGITS decimals, default none).
compare_ms() {
  local stats
  stats=$(rounds "$4" "$5" "${7:-true}" "${8:-${7:-true}}" | awk -v digits="${BENCH_MS_DIGITS:-0}" '
    { o[NR] = $1 * 1000; t[NR] = $2 * 1000; d[NR] = ($1 - $2) * 1000 }
    function median(a, n,   i, j, x) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { x = a[j]; a[j] = a[j - 1]; a[j - 1] = x }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    END {
      n = NR
      f = "%." digits "f"; g = "%+." digits "f"
      printf f " ms|" f " ms|" g " ms|" g " to " g " ms\n", median(o, n), median(t, n), median(d, n), d[1], d[n]
    }')
  IFS='|' read -r ours_ms theirs_ms difference spread <<<"$stats"
  row "$1" "$ours_ms" "$3" "$theirs_ms" "$difference" "$spread" "$2" "${6:--}"
}

# single FIGURE COMMAND [PREPARE]: the row of a command timed alone (median of ROUNDS x RUNS).
single() {
  local csv=$bench_scratch/single.csv prepare=${3:-true}
  hyperfine --style none --runs $((ROUNDS * RUNS)) --prepare "$prepare" -n ours "$2" \
    --export-csv "$csv" >/dev/null
  row "$1" "$(awk -F, '$1 == "ours" { printf "%.3f s", $4 }' "$csv")" - - - - - \
    "$(peak_kib "$prepare" "$2")"
}
