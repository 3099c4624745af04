#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs every test.
#   tools/test.sh              the normal build, in build/
#   tools/test.sh --sanitize   the tests again under AddressSanitizer + UBSan, in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

jobs=$(nproc)
# Line tables are all that stack traces and sanitizer reports need; full debug information
# doubles what the compiler and the linker write. Both passes build each target in batches
# (REDOUBT_UNITY): a whole build from scratch compiles the shared headers once per batch.
# The sanitizer pass is built at -O1: its tests run several times faster than at -O0 for about
# the same compiling, and the reports keep their lines. It builds no benchmarks or fuzz targets.
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  flags=(-DREDOUBT_SANITIZE=ON -DREDOUBT_BENCH=OFF -DREDOUBT_FUZZ=OFF -DREDOUBT_UNITY=ON -DCMAKE_BUILD_TYPE=Debug
    "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1 -fno-omit-frame-pointer")
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  dir=build
  flags=(-DREDOUBT_UNITY=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
fi
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B "$dir" "${generator[@]}" "${flags[@]}"
cmake --build "$dir" -j"$jobs"
ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 600
