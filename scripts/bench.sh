#!/usr/bin/env bash
# Builds the benchmarks and runs them (all, or those whose name contains the filter).
# Benchmarks that compare with a peer run both on the same input and print the ratio; the
# comparisons end up in one table.
# Usage: scripts/bench.sh [name-filter] [extra benchmark args...]
set -euo pipefail
cd "$(dirname "$0")/.."
filter=${1:-}
shift || true

bash scripts/install-deps.sh
# Peers that only benchmarks link: libtiff (TIFF coders), giflib (GIF coder), libvips and
# ImageMagick's core (resampling). The test command never installs them.
peers=(libtiff-dev libgif-dev libvips-dev libmagickcore-dev)
missing=()
for p in "${peers[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" ||
    { $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; }
fi
# build.sh skips the configure step of a folder configured with the same arguments, and then a
# folder configured before the peers were there keeps them as not found, leaving their
# benchmarks unbuilt: configure every time, so that CMake looks again for what it did not find.
rm -f build-bench/.configure-args
BUILD_DIR=build-bench bash scripts/build.sh -DRAVELT_BUILD_BENCH=ON -DRAVELT_BUILD_TESTS=OFF

# Programs that hold ours against a peer print "peer-row | task | ours | peer | ratio |
# target | met |" lines; they are gathered into one table at the end.
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
for bin in build-bench/bench/*; do
  [ -x "$bin" ] && [ -f "$bin" ] || continue
  name=$(basename "$bin")
  [ -n "$filter" ] && [[ "$name" != *"$filter"* ]] && continue
  echo "== $name"
  "$bin" "$@" | tee -a "$rows"
done

if grep -q '^peer-row ' "$rows"; then
  echo
  echo "== ours against the peers (medians of alternate rounds; ratio = ours / peer)"
  echo "| task | ours | peer | ratio | target | |"
  echo "|---|---|---|---|---|---|"
  sed -n 's/^peer-row //p' "$rows"
  echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
fi
