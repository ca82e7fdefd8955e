#!/usr/bin/env bash
# Source coverage that the fuzz corpora reach in the core: builds the targets
# with clang's coverage instrumentation in build/fuzz-coverage, runs every
# input of each corpus once and prints llvm-cov's line and branch report of the
# files under src/ (llvm-profdata and llvm-cov come with Debian's llvm).
#
#   fuzz/coverage.sh CORPORA      CORPORA/volume, CORPORA/folder, CORPORA/slotfile
set -euo pipefail
cd "$(dirname "$0")/.."
corpora=$(realpath "$1")
build=build/fuzz-coverage

cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DFLOPDEX_FUZZ_COVERAGE=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_volume fuzz_folder fuzz_slotfile >/dev/null

profiles=()
for target in volume folder slotfile; do
  [ -d "$corpora/$target" ] || continue
  LLVM_PROFILE_FILE="$build/$target.profraw" "$build/fuzz_$target" -runs=0 "$corpora/$target" >/dev/null 2>&1
  profiles+=("$build/$target.profraw")
done
llvm-profdata merge -sparse "${profiles[@]}" -o "$build/all.profdata"
objects=()
for target in volume folder slotfile; do objects+=(-object "$build/fuzz_$target"); done
llvm-cov report "${objects[@]:1}" -instr-profile="$build/all.profdata" \
  "$(pwd)/src/common" "$(pwd)/src/slotfiles" "$(pwd)/src/volume" "$(pwd)/src/tree"
