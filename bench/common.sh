# Shared by the benchmarks: the release build and the generated 100,000-file tree.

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
