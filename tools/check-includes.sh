#!/usr/bin/env bash
# Fails when a file includes another kind's private header. Outside engine/<kind>/, code includes
# engine/*.h only; a few places may reach lower, because they implement or measure what lies there:
#   engine/backends/ and app/desktop/   the devices, which implement the kinds' backend interfaces
#   engine/navigation/                  the agents and façade, built on the mesh core engine/navmesh/
#   bench/                              benchmarks, which time the internals against plain libraries
#   tools/                              build-time generators sharing a kind's readers and writers
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
bad=0
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  while IFS= read -r inc; do
    kind=${inc#engine/}
    kind=${kind%%/*}
    case "$f" in
      engine/"$kind"/* | engine/backends/* | app/desktop/* | bench/* | tools/*) continue ;;
      engine/navigation/*) [ "$kind" = navmesh ] && continue ;;
    esac
    echo "$f includes $inc, a private header of engine/$kind/ (use the engine/*.h it implements)"
    bad=1
  done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\(engine/[a-z_]*/[^"]*\)".*|\1|p' "$f")
done
exit $bad
