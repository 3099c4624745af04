# Sourced by the fuzz scripts that take [SECONDS] [CORPUS_DIR] and build one fuzz target with
# clang in build-fuzz/ (tools/fuzz-ads.sh, tools/fuzz-pictures.sh).

# fuzz_setup DEFAULT_CORPUS "$@": sets seconds, corpus, root and build, or exits 2 on bad words.
fuzz_setup() {
  local default_corpus="$1"
  shift
  seconds="${1:-60}"
  corpus="${2:-$default_corpus}"
  if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
    echo "usage: $0 [SECONDS] [CORPUS_DIR]  (SECONDS a positive whole number)" >&2
    exit 2
  fi
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  build="$root/build-fuzz"
}

# fuzz_build TARGET: configures build-fuzz/ with the fuzzers on and builds TARGET.
fuzz_build() {
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DREDOUBT_FUZZ=ON -DREDOUBT_BENCH=OFF
  cmake --build "$build" --target "$1" -j"$(nproc)"
}
