#!/usr/bin/env bash
# Configures and builds RAVELT into build/ (or $BUILD_DIR); BUILD_TARGET=<name> builds that
# target only. Extra arguments go to CMake's configure step, e.g. -DRAVELT_BUILD_BENCH=ON.
# The configure step is skipped when the folder was configured with the same arguments:
# ninja re-runs CMake by itself when a build file or a source folder changes.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}

args=(-S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" "$@")
stamp="$BUILD_DIR/.configure-args"
if [ ! -f "$BUILD_DIR/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "${args[*]}" ]; then
  rm -f "$stamp"
  cmake "${args[@]}" >/dev/null
  printf '%s' "${args[*]}" >"$stamp"
fi
ninja -C "$BUILD_DIR" -j"${JOBS:-$(nproc)}" ${BUILD_TARGET:+"$BUILD_TARGET"}
