#!/usr/bin/env bash
# Installs what the game needs, builds it and runs it: in a window when a display is there;
# without one, the autopilot plays scene1 for 60 seconds of game time as fast as it can and a
# summary is printed. Extra arguments go to the game instead of that default.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target redoubt
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/app/redoubt "$@"
elif [ $# -gt 0 ]; then
  exec build/app/redoubt --headless "$@"
else
  exec build/app/redoubt --headless --autopilot --map scene1 --seconds 60
fi
