#!/usr/bin/env bash
# How the headless frame grows from 30 to 120 enemies, measured so that a shared machine's load
# hurts it least: the two runs alternate on one core, several rounds, and the table gives each
# count's best and middle run besides the ratio of the bests (load only ever slows a run down).
#   tools/bench-scaling.sh [ROUNDS [CORE [SECONDS]]]     defaults: 6 rounds, core 2, 60 s of game
# Build first (tools/test.sh or cmake --build build).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-6}
core=${2:-2}
seconds=${3:-60}
bin=build/app/redoubt
[ -x "$bin" ] || { echo "no $bin: build first" >&2; exit 1; }
runs=$(mktemp)
trap 'rm -f "$runs"' EXIT
for ((r = 1; r <= rounds; ++r)); do
  for n in 30 120; do
    out=$(taskset -c "$core" "$bin" bench --no-window --enemies "$n" --seconds "$seconds" 2>&1) || {
      echo "$out" >&2
      exit 1
    }
    # whole-frame median (ms) and the fast-forward loop's mean frame (ms, from its ratio)
    echo "$out" | awk -v n="$n" '
      /whole frame/ { med = $3 }
      /fast-forward/ { x = $2; sub(/x$/, "", x) }
      END { printf "%d %s %.5f\n", n, med, 1000 / 60 / x }' >>"$runs"
  done
  echo "round $r of $rounds done" >&2
done
awk -v rounds="$rounds" '
  { med[$1, ++k[$1]] = $2; ff[$1, k[$1]] = $3 }
  function pick(a, n, i,   v, j, m, t, x) {  # the i-th smallest of a[n, 1..]
    m = k[n]
    for (j = 1; j <= m; ++j) v[j] = a[n, j]
    for (j = 2; j <= m; ++j) { t = v[j]; for (x = j - 1; x >= 1 && v[x] > t; --x) v[x + 1] = v[x]; v[x + 1] = t }
    return v[i]
  }
  END {
    printf "%-34s %10s %10s %10s\n", "headless frame (ms), " rounds " rounds", "30", "120", "ratio"
    b30 = pick(med, 30, 1); b120 = pick(med, 120, 1)
    m30 = pick(med, 30, int((k[30] + 1) / 2)); m120 = pick(med, 120, int((k[120] + 1) / 2))
    printf "%-34s %10.3f %10.3f %9.2fx\n", "  median frame, best run", b30, b120, b120 / b30
    printf "%-34s %10.3f %10.3f %9.2fx\n", "  median frame, middle run", m30, m120, m120 / m30
    f30 = pick(ff, 30, 1); f120 = pick(ff, 120, 1)
    printf "%-34s %10.4f %10.4f %9.2fx\n", "  fast-forward mean frame, best", f30, f120, f120 / f30
    printf "%-34s %9.0fx %9.0fx\n", "  fast-forward, best run", 1000 / 60 / f30, 1000 / 60 / f120
  }' "$runs"
