#!/usr/bin/env bash
# Builds a test suite with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/
# and runs it: test_imaging, or the suite SUITE names (SUITE=test_x11 runs under xvfb-run).
# Extra arguments go to the test program (e.g. --gtest_filter='BitmapStorage.*').
set -euo pipefail
cd "$(dirname "$0")/.."

SUITE=${SUITE:-test_imaging}
BUILD_DIR=build-asan
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVELT_SANITIZE=ON >/dev/null
cmake --build "$BUILD_DIR" -j"${JOBS:-4}" --target "$SUITE"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
if [ "$SUITE" = test_x11 ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
  chmod 700 "$XDG_RUNTIME_DIR"
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
  xvfb-run -a -s "-screen 0 1920x1080x24" "$BUILD_DIR/tests/$SUITE" "$@"
else
  "$BUILD_DIR/tests/$SUITE" "$@"
fi
