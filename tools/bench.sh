#!/usr/bin/env bash
# Runs every benchmark built in build/bench (build first with tools/test.sh or cmake --build build).
set -euo pipefail
cd "$(dirname "$0")/.."
for b in build/bench/*_bench build/engine/*/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2 "$@"
done
