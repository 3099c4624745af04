#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from .clang-format; lists the files.
#   tools/check-format.sh        check
#   tools/check-format.sh --fix  rewrite them in place
set -euo pipefail
cd "$(dirname "$0")/.."
fmt=${CLANG_FORMAT:-clang-format}
if ! command -v "$fmt" >/dev/null; then
  echo "check-format: $fmt not found" >&2
  exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
if [ "${1:-}" = "--fix" ]; then
  "$fmt" -i "${files[@]}"
  exit 0
fi
# --dry-run prints each difference with its file and line; several files at once.
printf '%s\0' "${files[@]}" | xargs -0 -n 40 -P "$(nproc)" "$fmt" --dry-run --Werror
