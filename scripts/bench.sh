#!/usr/bin/env bash
# Builds the benchmarks and runs them (all, or those whose name contains the filter).
# Benchmarks that compare with a peer tool run both on the same input and print the ratio.
# Usage: scripts/bench.sh [name-filter] [extra benchmark args...]
set -euo pipefail
cd "$(dirname "$0")/.."
filter=${1:-}
shift || true

bash scripts/install-deps.sh
# libtiff is only the peer of the TIFF coder benchmark; nothing else links it.
if ! dpkg -s libtiff-dev >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends libtiff-dev ||
    { $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends libtiff-dev; }
fi
BUILD_DIR=build-bench bash scripts/build.sh -DRAVELT_BUILD_BENCH=ON -DRAVELT_BUILD_TESTS=OFF

for bin in build-bench/bench/*; do
  [ -x "$bin" ] && [ -f "$bin" ] || continue
  name=$(basename "$bin")
  [ -n "$filter" ] && [[ "$name" != *"$filter"* ]] && continue
  echo "== $name"
  "$bin" "$@"
done
