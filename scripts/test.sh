#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (the X11 ones under xvfb-run).
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)

BUILD_DIR=${BUILD_DIR:-build}
bash scripts/install-deps.sh "$BUILD_DIR/.deps-checked"
bash scripts/check-layers.sh
BUILD_DIR=$BUILD_DIR bash scripts/build.sh

# Tests that start Qt or EGL want a private runtime directory.
export XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT

status=0
(cd "$BUILD_DIR" && ctest --output-on-failure -j"$(nproc)" -LE x11) || status=1
if (cd "$BUILD_DIR" && ctest -N -L x11 | grep -q 'Total Tests: [1-9]'); then
  (cd "$BUILD_DIR" && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -L x11) || status=1
fi

echo "test.sh: finished in $(( $(date +%s) - start )) s"
exit $status
