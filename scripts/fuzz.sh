#!/usr/bin/env bash
# Builds every fuzz target with clang, ASan and UBSan, and runs each for N seconds
# (default 60) on its corpus folder fuzz/corpus/<target>/ (created if missing).
# Usage: scripts/fuzz.sh [seconds] [target-name-filter]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
filter=${2:-}

bash scripts/install-deps.sh
command -v clang++ >/dev/null || { apt-get update -qq && apt-get install -y -qq clang; }

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DRAVELT_BUILD_FUZZ=ON -DRAVELT_SANITIZE=ON -DRAVELT_BUILD_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link -g" -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link -g" >/dev/null
cmake --build build-fuzz -j"${JOBS:-$(nproc)}"

status=0
for bin in build-fuzz/fuzz/*; do
  [ -x "$bin" ] && [ -f "$bin" ] || continue
  name=$(basename "$bin")
  [ -n "$filter" ] && [[ "$name" != *"$filter"* ]] && continue
  mkdir -p "fuzz/corpus/$name"
  echo "== $name ($secs s)"
  "$bin" -max_total_time="$secs" -timeout=10 -rss_limit_mb=4096 "fuzz/corpus/$name" || status=1
done
exit $status
