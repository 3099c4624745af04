#!/usr/bin/env bash
# Builds the picture decoder fuzzer with clang and runs it for a bounded time.
# Usage: tools/fuzz-pictures.sh [SECONDS (default 60)] [CORPUS_DIR (default /tmp/corpus)]
# Installs nothing: run tools/install-deps.sh first (it installs clang).
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/fuzz-common.sh"
fuzz_setup /tmp/corpus "$@"
fuzz_build rd_decode_fuzz

# Seeds: a 2 x 2 RGBA PNG and an 8 x 8 baseline JPEG, so the fuzzer starts inside both decoders.
mkdir -p "$corpus"
if [ ! -e "$corpus/seed.png" ]; then
  base64 -d > "$corpus/seed.png" <<'PNG'
iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAGklEQVR4nGNkZmf4r8HA/YaFwYab
gYGBmwEAHJICgJNGviEAAAAASUVORK5CYII=
PNG
fi
if [ ! -e "$corpus/seed.jpg" ]; then
  base64 -d > "$corpus/seed.jpg" <<'JPEG'
/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAIBAQEBAQIBAQECAgICAgQDAgICAgUEBAMEBgUGBgYF
BgYGBwkIBgcJBwYGCAsICQoKCgoKBggLDAsKDAkKCgr/2wBDAQICAgICAgUDAwUKBwYHCgoKCgoK
CgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgr/wAARCAAIAAgDAREA
AhEBAxEB/8QAHwAAAQUBAQEBAQEAAAAAAAAAAAECAwQFBgcICQoL/8QAtRAAAgEDAwIEAwUFBAQA
AAF9AQIDAAQRBRIhMUEGE1FhByJxFDKBkaEII0KxwRVS0fAkM2JyggkKFhcYGRolJicoKSo0NTY3
ODk6Q0RFRkdISUpTVFVWV1hZWmNkZWZnaGlqc3R1dnd4eXqDhIWGh4iJipKTlJWWl5iZmqKjpKWm
p6ipqrKztLW2t7i5usLDxMXGx8jJytLT1NXW19jZ2uHi4+Tl5ufo6erx8vP09fb3+Pn6/8QAHwEA
AwEBAQEBAQEBAQAAAAAAAAECAwQFBgcICQoL/8QAtREAAgECBAQDBAcFBAQAAQJ3AAECAxEEBSEx
BhJBUQdhcRMiMoEIFEKRobHBCSMzUvAVYnLRChYkNOEl8RcYGRomJygpKjU2Nzg5OkNERUZHSElK
U1RVVldYWVpjZGVmZ2hpanN0dXZ3eHl6goOEhYaHiImKkpOUlZaXmJmaoqOkpaanqKmqsrO0tba3
uLm6wsPExcbHyMnK0tPU1dbX2Nna4uPk5ebn6Onq8vP09fb3+Pn6/9oADAMBAAIRAxEAPwDwev5j
P9ID/9k=
JPEG
fi

"$build/engine/web/rd_decode_fuzz" -max_total_time="$seconds" "$corpus"
