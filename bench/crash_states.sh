#!/usr/bin/env bash
# The crash-state explorer at length (not part of the timed table): every scenario of
# crash_tests on every kind of volume, with REORDERINGS (default 60) power-loss states per
# epoch instead of the test suite's 6, from the seed SEED (default: a random one, printed), in a
# build with the test-only hooks (BUILD_DIR, default build-crash). Prints each scenario's table
# line (states, and how many fall in each class); exits 1 when a state is outside the promise,
# after naming it. Reproduce one with SEED=N and --gtest_filter.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-crash}
seed=${SEED:-$((RANDOM * 32768 + RANDOM))}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARY_FAULT_HOOKS=ON \
  -DTESSARY_TESTS=ON >/dev/null
cmake --build "$build" --target crash_tests >/dev/null
echo "crash_states: seed $seed" >&2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
TESSARY_CRASH_REORDERINGS=${REORDERINGS:-60} TESSARY_CRASH_SEED=$seed \
  "$build/bin/crash_tests" "$@" >"$out" 2>&1 || status=1
grep -E ' states \(|^(kill|power|before) ' "$out" || true
exit $status
