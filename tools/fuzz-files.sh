#!/usr/bin/env bash
# Builds the scene/template and scenario file fuzzers with clang (the whole build instrumented)
# and runs one of them for a bounded time, seeded from the shipped files.
# Usage: tools/fuzz-files.sh scene|scenario [SECONDS (default 60)] [CORPUS_DIR]
# Installs nothing: run tools/install-deps.sh first (it installs clang).
set -euo pipefail

kind="${1:-}"
seconds="${2:-60}"
if [[ "$kind" != scene && "$kind" != scenario ]] || ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: $0 scene|scenario [SECONDS] [CORPUS_DIR]  (SECONDS a positive whole number)" >&2
  exit 2
fi
corpus="${3:-/tmp/redoubt-$kind-corpus}"

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz-files"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer"
# Line tables are enough for the sanitizers' stack traces, and keep the instrumented build small.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DREDOUBT_FUZZ=ON -DREDOUBT_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build "$build" --target "rd_${kind}_fuzz" -j"${FUZZ_JOBS:-$(nproc)}"

mkdir -p "$corpus"
if [ "$kind" = scene ]; then
  cp -n "$root"/assets/scenes/*.json "$root"/assets/templates/*.json "$root"/tests/scenarios/scenes/*.json "$corpus"/ 2>/dev/null || true
else
  cp -n "$root"/tests/scenarios/*.json "$root"/app/desktop/*.json "$corpus"/ 2>/dev/null || true
fi

cd "$root"  # the project data is found under assets/
REDOUBT_ASSETS="$root/assets" "$build/engine/data/rd_${kind}_fuzz" -max_total_time="$seconds" -max_len=65536 \
  -timeout=10 -rss_limit_mb=4096 "$corpus"
