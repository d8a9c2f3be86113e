#!/usr/bin/env bash
# Builds every fuzz target with clang, ASan and UBSan, and runs each for N seconds
# (default 60), starting from its committed seeds fuzz/corpus/<target>/; what the run adds
# goes to build-fuzz/corpus/<target>/. fuzz/<target>.options, when present, holds further
# libFuzzer flags for that target (memory limits).
# Usage: scripts/fuzz.sh [seconds] [target-name-filter]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
filter=${2:-}

bash scripts/install-deps.sh
command -v clang++ >/dev/null || { apt-get update -qq && apt-get install -y -qq clang; }

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# What system libraries keep for the life of the process (fontconfig once text is measured) is
# not reported as a leak at the end of a run; the same lists as the sanitizer test builds.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:suppressions=$PWD/scripts/ubsan.supp}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DRAVELT_BUILD_FUZZ=ON -DRAVELT_SANITIZE=ON -DRAVELT_BUILD_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link -g" -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link -g" >/dev/null
cmake --build build-fuzz -j"${JOBS:-$(nproc)}"

status=0
for bin in build-fuzz/fuzz/*; do
  [ -x "$bin" ] && [ -f "$bin" ] || continue
  name=$(basename "$bin")
  [ -n "$filter" ] && [[ "$name" != *"$filter"* ]] && continue
  mkdir -p "build-fuzz/corpus/$name"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  flags=(-rss_limit_mb=4096)
  [ -f "fuzz/$name.options" ] && read -r -a flags < "fuzz/$name.options"
  echo "== $name ($secs s) ${flags[*]}"
  "$bin" -max_total_time="$secs" -timeout=10 "${flags[@]}" "build-fuzz/corpus/$name" "${seeds[@]}" || status=1
done
exit $status
